// A search field named by its label, which is also its placeholder unless another is given; it
// reports the text on every keystroke.
export function SearchField(props: {
  label: string;
  placeholder?: string;
  value: string;
  onSearch: (text: string) => void;
  class?: string;
}) {
  return (
    <input
      type="search"
      class={props.class}
      aria-label={props.label}
      placeholder={props.placeholder ?? props.label}
      value={props.value}
      onInput={(e) => props.onSearch(e.currentTarget.value)}
    />
  );
}

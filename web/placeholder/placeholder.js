// The page Pellix shows until its interface is built: it reveals the window the way the interface
// will, and lists what it hears from the backend. Every line also goes to the console as
// "pellix-page: <line>".
const shell = window.__PELLIX__;
const checks = document.getElementById('checks');

function note(line) {
  console.log('pellix-page: ' + line);
  const item = document.createElement('li');
  item.textContent = line;
  checks.append(item);
}

function text(value) {
  return JSON.stringify(value);
}

if (!shell) {
  note('no shell: running in a browser');
} else {
  shell.listen('backend-error', (event) => note('event backend-error ' + text(event.payload)));
  let resized = false;
  shell.listen('pellix://resize', (event) => {
    if (resized) return;
    resized = true;
    note('event pellix://resize ' + text(event.payload));
  });
  shell.invoke('window_material_capabilities').then(
    (value) => note('answer window_material_capabilities ' + text(value)),
    (error) => note('error window_material_capabilities ' + text(error)));
  shell.invoke('not_a_command').then(
    (value) => note('answer not_a_command ' + text(value)),
    (error) => note('refused not_a_command ' + text(error)));
  const hooks = window.__PELLIX_TEST__ || {};
  if (hooks.noReveal) {
    note('not revealing the window');
  } else {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      shell.invoke('show_main_window').then(() => note('shown'), (error) => note('show failed ' + text(error)));
    }));
  }
}

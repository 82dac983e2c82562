import { label } from '../ui/label';

export const describe = (code: string) => (code ? code : label('unknown'));

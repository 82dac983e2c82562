import { invoke } from '../../shell-adapter/adapter';

export const openLibrary = () => invoke('library');

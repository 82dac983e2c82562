import { openLibrary } from '../library/Library';

export const openHome = () => openLibrary();

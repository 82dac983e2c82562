// The script both hosts inject into the application's pages (built to one classic script).
import { installBridge } from './install';

installBridge(window as unknown as Parameters<typeof installBridge>[0]);

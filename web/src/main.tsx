import { render } from 'preact';

import { App } from './frame/App';
import './styles.css';
import './appearance';

render(<App />, document.getElementById('root')!);

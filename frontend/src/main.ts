import './styles/theme.css';
import './styles/tree.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { listenForDialogs } from './lib/dialogs/page_dialogs';
import { connectEvents, onEvent, onTokenChange } from './lib/bridge/transport';
import { guardLeaving } from './lib/editor/leave_guard';
import { openImageSession } from './lib/images/session';

openImageSession();
onTokenChange(openImageSession);
listenForDialogs();
guardLeaving();
// Browser mode has no desktop to open an address on; the page opens it in a new tab.
onEvent('penvara:open-url', (url) => window.open(String(url), '_blank', 'noopener'));
connectEvents();

export default mount(App, { target: document.getElementById('app') as HTMLElement });

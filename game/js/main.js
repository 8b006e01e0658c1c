// The page's entry: publishes the members for outside readers, then starts the shell.
import './publish.js';
import './screens/shell.js';

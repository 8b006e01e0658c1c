// The page's entry: publishes the members for outside readers, then starts the shell in its
// order of steps and runs its frame loop. Only wires.
import './publish.js';
import { senseTouch, loadSave, senseShell, setLanguage, makeEngines, routeScreens, firstLayout, firstLists, wire, publish, firstScreen } from './screens/start.js';
import { tick } from './screens/loop.js';

senseTouch();
loadSave();
senseShell();
routeScreens();
setLanguage();
makeEngines();
firstLayout();
firstLists();
wire();
publish();
firstScreen();
requestAnimationFrame(tick);

// What the game's pages share: the app's bridge (window.brixBridge, present
// only inside the app), and the start each page makes in it: the page shows
// its own way back (the class "native" on its body) once the app says it is
// native, and asks to stay open while the app is in the background when it
// was opened with a home button.
function call(name, data, callback) {
  if (window.brixBridge) window.brixBridge.callHandler(name, data, callback);
}
function act(message) { call('handleAction', message); }

call('isNativeAvailable', null, function (answer) {
  if (answer === 'true') document.body.classList.add('native');
});
if (new URLSearchParams(location.search).get('showHomeButton') === 'true') call('homeButtonIsAvailable', null);

// Runs before the game: the player's storage, the page's own server for scores, and the replay
// a check run or a watcher plays.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // The score goes to the server that served the page.
  ENV['BRINEWATCH_SCORE_SERVER'] = location.origin;

  // Settings, high scores and replays live in the browser's IndexedDB, under /save.
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('bw-save');
  FS.syncfs(true, function (error) {
    if (error) console.warn('Brinewatch: the saved settings could not be read: ' + error);
    removeRunDependency('bw-save');
  });

  var replay = Module['checkReplayUrl'];
  if (replay) {
    addRunDependency('bw-replay');
    fetch(replay)
      .then(function (reply) {
        if (!reply.ok) {
          return reply.text().then(function (why) {
            throw new Error(replay + ': ' + reply.status + ' ' + why.trim());
          });
        }
        return reply.arrayBuffer();
      })
      .then(function (bytes) {
        FS.writeFile('/check.bwr', new Uint8Array(bytes));
      })
      .catch(function (error) {
        console.error('Brinewatch: ' + error);
      })
      .finally(function () {
        removeRunDependency('bw-replay');
      });
  }
});

// What the game writes under /save reaches IndexedDB a moment later, and when the page goes.
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(function () {
  var syncing = false;
  var save = function () {
    if (syncing) return;
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) console.warn('Brinewatch: the settings could not be stored: ' + error);
    });
  };
  setInterval(save, 1000);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') save();
  });
  window.addEventListener('pagehide', save);
});

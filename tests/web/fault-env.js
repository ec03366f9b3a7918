// The fault build's pre-js: the page address's ?fault=NAME reaches the
// program as its environment variable QUADFILL_FAULT.
Module['preRun'] = (Module['preRun'] || []).concat([function() {
  var m = /[?&]fault=([a-z]+)/.exec(window.location.search);
  if (m) ENV['QUADFILL_FAULT'] = m[1];
}]);

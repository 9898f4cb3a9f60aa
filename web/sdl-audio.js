// What SDL's audio in the browser calls from its own JavaScript without asking for it: the
// runtime's resuming of the audio context and its calls back into the wasm. Keeping this one
// function keeps them.
mergeInto(LibraryManager.library, {
  clutch_sdl_audio_needs__deps: ['$autoResumeAudioContext', '$dynCall'],
  clutch_sdl_audio_needs: function () {},
});

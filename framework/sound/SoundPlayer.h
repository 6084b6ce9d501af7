#pragma once
// The one part of the framework that needs the sound server's client library
// (PulseAudio's, and through it its codecs): a module of its own, loaded by
// the desktop when the first sound is played and kept from then on, so that
// a program that has played no sound holds none of it. Plain C functions:
// the desktop looks them up by name.

extern "C" {

// Plays the WAV file on the output that is the default now, without waiting,
// stopping the sound still playing. False, playing nothing, where there is no
// output.
bool fw_sound_play(const char* wavFile);

// Stops the sound and lets go of the output; before the application object
// goes.
void fw_sound_release();
}

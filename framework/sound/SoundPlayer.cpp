#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace {
std::unique_ptr<QSoundEffect> g_sound;
} // namespace

extern "C" bool brightmere_sound_play(const char* wavFile)
{
    // Without an output an effect gets stuck "playing" for good; so nothing is
    // started then, and every play gets a fresh effect on the output there is
    // now, which also stops the sound still playing.
    g_sound.reset();
    if (QMediaDevices::audioOutputs().isEmpty())
        return false;
    g_sound = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
    g_sound->setSource(QUrl::fromLocalFile(QString::fromUtf8(wavFile)));
    g_sound->play();
    return true;
}

extern "C" void brightmere_sound_release()
{
    g_sound.reset();
}

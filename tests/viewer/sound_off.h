// Makes the program's one sound engine with no output, so the window tests
// play into a real-time clock that discards the sound.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "sound/fmod_sound_engine.h"

// The engine is made once per program: the main window's own start later
// finds it made and keeps it.
inline void useNoSoundEngine()
{
    fmodSoundEngine* engine = soundEngineInstance();
    if (engine->instance())
        return;
    const QByteArray previous = qgetenv("YORVEL_SOUND");
    const bool had = qEnvironmentVariableIsSet("YORVEL_SOUND");
    qputenv("YORVEL_SOUND", "no");
    int id = -1;
    engine->initEngine(48000, 128, &id);
    if (had)
        qputenv("YORVEL_SOUND", previous);
    else
        qunsetenv("YORVEL_SOUND");
}

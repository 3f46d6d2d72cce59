#pragma once

class QObject;

// The studio's media pipeline lives in a module of its own (libbrisko_studio_media beside the
// program), loaded the first time a video plays: only the studio plays video, and the media
// framework with its sound server and codec libraries would otherwise be loaded and relocated
// with every start of the program.
//
// The program knows the module only through these two C entry points and the engine's names:
// an engine is a QObject to be moved to the video thread, with the invokable methods
// open(QUrl, double volume, bool held), play(), pause(), setVolume(double), seek(qint64) and
// shutDown() (stops the pipeline, then deletes the engine), and the signals
// reported(bool initialised, bool playing, qint64 position, qint64 duration, qint64 buffered),
// frameReady(QImage) and failed(QString).
namespace studio_video_engine {

inline constexpr const char *kModule = "brisko_studio_media";
// QObject *create(): a new engine, with no parent, on the calling thread.
inline constexpr const char *kCreate = "brisko_studio_video_engine_create";
// int alive(): how many engines exist now, stopping ones included.
inline constexpr const char *kAlive = "brisko_studio_video_engines_alive";

using Create = QObject *(*)();
using Alive = int (*)();

} // namespace studio_video_engine

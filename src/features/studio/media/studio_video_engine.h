#pragma once

class QObject;

// The studio's media pipeline lives in a module of its own (libbrisko_studio_media beside the
// program), loaded the first time a video plays: only the studio plays video, and the media
// framework with its sound server and codec libraries would otherwise be loaded and relocated
// with every start of the program.
//
// The program loads it on the video thread and knows it only through this C entry point and the
// engine's names: an engine is a QObject living on the thread that made it, with the invokable
// methods
// open(QUrl, double volume, bool held), play(), pause(), setVolume(double), seek(qint64) and
// shutDown() (stops the pipeline, then deletes the engine), and the signals
// reported(bool initialised, bool playing, qint64 position, qint64 duration, qint64 buffered),
// frameReady(QImage) and failed(QString).
namespace studio_video_engine {

inline constexpr const char *kModule = "brisko_studio_media";
// QObject *create(): a new engine, with no parent, on the calling thread.
inline constexpr const char *kCreate = "brisko_studio_video_engine_create";

using Create = QObject *(*)();

} // namespace studio_video_engine

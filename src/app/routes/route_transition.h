#pragma once

class QWidget;

// The change of page on a route change: the new page fades in while it slides a short way up
// into its place. The animation belongs to the page and ends with it.
namespace RouteTransition {

constexpr int kDurationMs = 250;
// How far below its place the page starts, in logical pixels.
constexpr int kSlide = 24;

// Plays the transition on `page`, which the caller has just put in its place.
void play(QWidget *page);
// Whether the transition runs on `page` right now.
bool isRunning(const QWidget *page);

} // namespace RouteTransition

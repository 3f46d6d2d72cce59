#pragma once

// How the process takes memory from the system and gives it back.
namespace process_memory {

// Blocks of a megabyte and more (a video's bytes, its Base64 text, a request body) get pages of
// their own and go back to the system as soon as they are freed. By default the C library raises
// that size to the largest block freed so far (up to 32 MB), so after one video the next ones come
// from its heaps, which keep tens of megabytes once the dialog that used them has closed. Call once,
// first thing in main().
void returnLargeBlocksToSystem();

} // namespace process_memory

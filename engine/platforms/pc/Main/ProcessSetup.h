#pragma once
// What the game's process needs before it opens anything: its three standard descriptors and the
// two signals whose default action would end it in the middle of a write.

namespace QOREngine {

// Each of descriptors 0, 1 and 2 that is closed is opened on /dev/null, so that nothing opened
// later takes its number (the X connection on descriptor 1 would receive the log's standard-output
// rows). SIGPIPE and SIGXFSZ are ignored: a write to a standard output whose reader went, or past
// the file-size limit, then fails with EPIPE or EFBIG, which the writer handles (the log stops
// writing standard output, or leaves its file whole; a save answers false), instead of killing the
// game before its closing save. Call it first thing in the entry function.
void prepareProcess();

// The last call of the entry function, after the application is deleted: answers the status for
// main to return. When the sound library was abandoned at shutdown (it did not answer), its own
// exit handler would wait on it again: then the log is finished here and the process ends at
// once with the status, without the exit handlers.
int finishProcess(int status);

}  // namespace QOREngine

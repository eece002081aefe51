// The output function that writes a job's bytes to the host's stdio stream.
#pragma once

// The OutputSink write function of the keyword interface; user is the
// host's FILE*. Returns 1, or 0 when the stream did not take every byte.
int libprt_write_file(void* user, const char* data, unsigned length);

// Internal to src/gif: the setter of the library-wide error code, shared by
// the writer and the LZW coder. Not included from outside the folder.
#pragma once

// Records code as the last error (read and cleared by GifErrorCode).
void GifSetErrorCode(int code);

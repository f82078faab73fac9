#pragma once
// The file callbacks through which the kit reads a web clip's download: the name the kit opens is
// the download object; the file's user data is a cursor (read position, estimated size). They run
// on the kit's threads and look at the download's bytes under its partial-data lock.

#include "Platform/AudioKit/AudioKit.h"

// 37 for no download, 54 while it holds no bytes; the size is (1 / progress) × bytes received,
// saturated to the largest 32-bit value (also while the total is not reported, progress 0).
int AudioWebStreamOpen(const void* name, unsigned* fileSize, void** handle, void** userData);
int AudioWebStreamClose(void* handle, void* userData);
// 54 past the bytes received; else copies what there is (up to size) and answers 22 when that was
// fewer bytes than asked for.
int AudioWebStreamRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
// 20 for a streamed clip's download and past the estimated size.
int AudioWebStreamSeek(void* handle, unsigned position, void* userData);

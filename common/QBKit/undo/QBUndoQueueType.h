#pragma once
// What undo and redo give back as textures. The numbers are stored in the
// index of a stored history: keep them.

enum class QBUndoQueueType : unsigned long {
    GLTexture = 0,
    CachedTexture = 1,
};

#pragma once
// The progress record a loader advances as it handles objects: done counts up to total, and the
// caller's float (when given) follows as done * scale / total (1 while total is 0).

struct LoadProgress
{
    float* progress = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;

    void Advance(float count = 1.0f)
    {
        done = done + count < total ? done + count : total;
        if (progress != nullptr)
            *progress = total != 0.0f ? done * scale / total : 1.0f;
    }
};

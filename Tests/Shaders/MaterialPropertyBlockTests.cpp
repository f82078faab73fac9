/*
 * Checks that a property block keeps its values in one flat float array, with an offset and a
 * shape for each property, and that clearing and copying treat both arrays together.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

TEST(MaterialPropertyBlock, PropertiesAppendTheirValuesInOrder)
{
    MaterialPropertyBlock block;
    block.AddFloat(FastPropertyName("_Cutoff"), 0.5f);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    block.AddMatrix(FastPropertyName("_Rotation"), matrix);
    ASSERT_EQ(block.GetProperties().size(), 2u);
    const MaterialPropertyBlock::Property& second = block.GetProperties()[1];
    // The float took index 0, so the matrix starts at 1, and its 16 values bring the array to 17.
    EXPECT_EQ(second.offset, 1);
    EXPECT_EQ(second.rows, 4);
    EXPECT_EQ(second.cols, 4);
    EXPECT_EQ(block.GetValues().size(), 17u);
    EXPECT_EQ(block.GetValue(second)[15], 15.0f);

    // The same name twice: both stay, the later one last.
    block.AddColor(FastPropertyName("_Cutoff"), ColorRGBAf(2.0f, 0.25f, 0.5f, 1.0f));
    ASSERT_EQ(block.GetProperties().size(), 3u);
    EXPECT_EQ(block.GetProperties()[0].name, block.GetProperties()[2].name);
    // Colours are stored as given (no colour-space conversion).
    EXPECT_EQ(block.GetValue(block.GetProperties()[2])[0], 2.0f);
    EXPECT_EQ(MaterialPropertyBlock::GetValueCount(block.GetProperties()[2]), 4);

    const size_t capacity = block.GetValues().capacity();
    block.Clear();
    EXPECT_TRUE(block.IsEmpty());
    // Clearing drops the contents but keeps the allocation, so a block refilled for each draw need
    // not allocate again. Offsets start over at 0.
    EXPECT_EQ(block.GetValues().capacity(), capacity);
    const float vector[4] = {1, 2, 3, 4};
    block.AddVector(FastPropertyName("_Offset"), vector);
    EXPECT_EQ(block.GetProperties()[0].offset, 0);
    EXPECT_EQ(block.GetValues().size(), 4u);

    // Copies take both arrays.
    MaterialPropertyBlock copy;
    copy = block;
    EXPECT_EQ(copy.GetValues(), block.GetValues());
}

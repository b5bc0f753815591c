#pragma once
// The fixture of the shader asset tests: the object model with the Shader
// class and the shader registries, and small parsed forms to build from.

#include <gtest/gtest.h>

#include "Runtime/Shaders/SerializedShader.h"

class ShaderAssetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// A parsed form with one subshader holding one normal pass named "P0".
SerializedShader MakeTestParsedForm(const char* name);

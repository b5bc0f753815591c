#pragma once
// Indices of the device's built-in shader values that the lighting code
// writes, looked up by name once, and small writers for them.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct BuiltinShaderParamValues;

struct LightingBuiltinIndices
{
    int worldSpaceLightPos0, lightColor0, lightPosX0, lightPosY0, lightPosZ0, lightAtten0;
    int lightColor[8], lightPosition[8], spotDirection[8], lightAtten[8];
    int vertexLightParams, lightModelAmbient, ambientSky, ambientEquator, ambientGround, indirectSpecColor, shadowColor;
    int fogStart, fogEnd, fogDensity, fogColor, fogParams;
    int lodFade, lightmapST, dynamicLightmapST, sh[7], probesOcclusion, occlusionMaskSelector, shadowFadeCenterAndType;
    int lightShadowData, lightmapFade;
    int lightSplitsNear, lightSplitsFar, shadowSplitSpheres[4], shadowSplitSqRadii, shadowCascadeScales;
    int lightShadowBias, lightPositionRange, lightProjectionParams;
    int probeVolumeMin, probeVolumeSizeInv, probeVolumeParams;
    int specCube0HDR, specCube0BoxMax, specCube0BoxMin, specCube0ProbePosition;
    int specCube1HDR, specCube1BoxMax, specCube1BoxMin, specCube1ProbePosition;
    // Matrices.
    int worldToLight, lightmapMatrix, probeVolumeWorldToObject, matrixV;
    int worldToShadow[4];
    // Textures.
    int texLightmap, texLightmapInd, texShadowMask, texDynamicLightmap, texDynamicDirectionality;
    int texSpecCube0, texSpecCube1, texProbeVolumeSH;
};

// Built once (the name tables are made first when missing).
const LightingBuiltinIndices& GetLightingBuiltins();

// The current device's block, or null without a device.
BuiltinShaderParamValues* GetDeviceBuiltins();
void SetBuiltinVector(int index, const Vector4f& value);
void SetBuiltinMatrix(int index, const Matrix4x4f& value);
Vector4f GetBuiltinVector(int index);
Matrix4x4f GetBuiltinMatrix(int index);
// A built-in texture entry: texture id and dimension (2 for 2D, 4 cube, 3 3D).
void SetBuiltinTexture(int index, int textureID, int dimension);
int GetBuiltinTextureID(int index);

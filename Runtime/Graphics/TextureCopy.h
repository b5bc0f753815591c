#pragma once
// Copies between textures on the GPU that mirror the copy in the CPU pixels
// when both textures keep them: whole textures, one element (cube face or
// array slice) with all its mips, one element and mip, or a region of one.
// Each logs why it refused and answers false.

class Texture;

bool CopyTexture(Texture* src, Texture* dst);
bool CopyTextureElement(Texture* src, int srcElement, Texture* dst, int dstElement);
bool CopyTextureElementMip(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);
bool CopyTextureRegion(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                       Texture* dst, int dstElement, int dstMip, int dstX, int dstY);

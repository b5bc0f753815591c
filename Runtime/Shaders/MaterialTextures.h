#pragma once
// What a property sheet reads of a texture object, and the instance-id
// resolver that saved material properties use.

struct TextureSamplingInfo;
class Texture;

void GetTextureSamplingInfo(const Texture& texture, TextureSamplingInfo& out);
// Installs the resolver of saved texture references (idempotent).
void InstallMaterialTextureResolver();

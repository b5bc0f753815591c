/*
 * Registers HolderAsset in the image as a ScriptableObject whose one field, content, is private
 * and never serialized.
 */
#include "Managed/Game/Framework/HolderAsset.h"

namespace Game
{
void RegisterHolderAssetClasses(XentraImage* image)
{
    XentraClassBuilder<HolderAsset, VelmoEngine::ScriptableObject>(image, "", "HolderAsset")
        .Field("content", &HolderAsset::content, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace Game

#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"

namespace Game
{
int32_t ToyRecycler::maxToys = 30;

void RegisterToyRecyclerClasses(XentraImage* image) { XentraClassBuilder<ToyRecycler, ModularBehaviour>(image, "", "ToyRecycler"); }
} // namespace Game

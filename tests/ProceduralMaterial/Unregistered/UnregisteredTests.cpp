// As the player runs them: the procedural classes are never registered and
// there is no generation system.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

TEST(ProceduralClassesInThePlayer, KeepTheUnregisteredMarkerAndHaveNoSystem)
{
    for (const TypeRecord* type : {TypeOf<ProceduralMaterial>(), TypeOf<ProceduralTexture>(), TypeOf<SubstanceArchive>()})
    {
        EXPECT_STREQ(type->className, "[UNREGISTERED]");
        EXPECT_EQ(type->persistentTypeID, -1);
        EXPECT_EQ(type->factory, nullptr);
    }
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    // Nothing to collect or reload.
    ProceduralMaterial::ReloadAll(true, true);
}

/*
 * Defines the test texture's type record and registers its type.
 */
#include "tests/Textures/TestTexture.h"

TypeRecord TestTexture::s_TypeRecord;

void TestTexture::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestTexture>("TestTexture", "", 100027, 0));
}

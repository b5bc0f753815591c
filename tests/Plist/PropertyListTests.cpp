// Property lists in XML form: an Info.plist as a bundle carries it, every
// value type, entities, and damaged documents refused with a reason.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Plist/PropertyList.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

#include <fstream>

TEST(PropertyList, ReadsAnInfoPlist)
{
    // The integer between the two strings, the named, hexadecimal and decimal entities, and the
    // self-closed string and array each feed one of the checks below.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <!-- the launch screen -->
  <key>UILaunchStoryboardName</key><string>LaunchScreen-iPhone</string>
  <key>UISupportedInterfaceOrientations</key>
  <array>
    <string>UIInterfaceOrientationLandscapeLeft</string>
    <integer>7</integer>
    <string>UIInterfaceOrientationLandscapeRight</string>
  </array>
  <key>Velmo_LoadingActivityIndicatorStyle</key><integer>-1</integer>
  <key>UIStatusBarHidden</key><true/>
  <key>Ratio</key><real>1.5</real>
  <key>Name</key><string>Tom &amp; Jerry &lt;&#x263A;&#65;&gt;</string>
  <key>Empty</key><string/>
  <key>Blob</key><data>aGk=</data>
  <key>Nested</key><dict><key>inner</key><array/></dict>
</dict>
</plist>
)";
    PropertyListValue root;
    std::string error;
    ASSERT_TRUE(ParsePropertyList(text, root, error)) << error;
    EXPECT_EQ(root.GetString("UILaunchStoryboardName"), "LaunchScreen-iPhone");
    // Three elements go in and two strings come out: the integer 7 is passed over, neither turned
    // into text nor taken as an error.
    EXPECT_EQ(root.GetStrings("UISupportedInterfaceOrientations"),
              (std::vector<std::string>{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}));
    EXPECT_EQ(root.GetInteger("Velmo_LoadingActivityIndicatorStyle", 5), -1);
    EXPECT_EQ(root.GetInteger("Missing", 5), 5);
    EXPECT_EQ(root.GetInteger("UILaunchStoryboardName", 5), 5) << "another type gives the default";
    EXPECT_TRUE(root.GetBoolean("UIStatusBarHidden", false));
    EXPECT_EQ(root.Find("Ratio")->real, 1.5);
    // Code point 263A becomes the UTF-8 bytes E2 98 BA, and decimal 65 becomes A. The literal is
    // split before A because a hex escape takes in as many hex digits as follow it, and A is one.
    EXPECT_EQ(root.GetString("Name"), "Tom & Jerry <\xE2\x98\xBA" "A>");
    EXPECT_EQ(root.Find("Empty")->type, PropertyListValue::kString);
    // Data elements are base64: aGk= decodes to the two bytes of hi, and text holds them decoded.
    EXPECT_EQ(root.Find("Blob")->text, "hi");
    EXPECT_EQ(root.Find("Nested")->Find("inner")->type, PropertyListValue::kArray);
}

TEST(PropertyList, DamagedDocumentsFailWithAReason)
{
    std::string deep = "<plist>";
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    // The less plain cases: the 20-digit number does not fit in 64 bits, D800 is half of a
    // surrogate pair and so no character, character zero is barred from XML, and one document goes
    // on after its root has closed.
    const std::string cases[] = {
        "",
        "<dict></dict>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><key>a</key><string>x</string>",
        "<plist><dict><string>x</string></dict></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><string>a &bogus; b</string></plist>",
        "<plist><string>&#0;</string></plist>",
        "<plist><string>&#xD800;</string></plist>",
        "<plist><string><b>x</b></string></plist>",
        "<plist><data>!!</data></plist>",
        "<plist><float>1</float></plist>",
        "<plist><string>x</string></plist><plist>",
        "<plist><!-- open",
        deep,
    };
    for (const std::string& text : cases)
    {
        PropertyListValue root;
        std::string error;
        EXPECT_FALSE(ParsePropertyList(text, root, error)) << text.substr(0, 60);
        EXPECT_FALSE(error.empty());
        // A failed parse must not hand back the part already read, such as key a and its string in
        // the truncated dictionary.
        EXPECT_EQ(root.type, PropertyListValue::kNone);
    }
    TempFolder folder("plist");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(folder / "Info.plist") << "<plist><dict><key>a</key>";
    LogCapture::Scope capture;
    PropertyListValue root;
    EXPECT_FALSE(ReadPropertyListFile(folder / "Info.plist", root));
    EXPECT_TRUE(LogCapture::Contains("Info.plist is damaged"));
    EXPECT_FALSE(ReadPropertyListFile(folder / "none.plist", root));
    EXPECT_EQ(LogCapture::Entries().size(), 1u) << "a missing file is not an error";
}

// The graphics helper component and the whiteboard module's table, through the framework's
// factory as the conference data container reaches them.
#include "SampleObjects.h"
#include "WBLogCapture.h"
#include "TempDir.h"

#include "multiwhiteboard/IMultiWBGraphicsHelper.h"
#include "multiwhiteboard/IRemoteFileConvert.h"
#include "multiwhiteboard/graphics/MultiWBGraphicsHelper.h"
#include "multiwhiteboard/MultiWhiteBoardModule.h"
#include "multiwhiteboard/WBLog.h"

#include "frameclient/FrameClient.h"
#include "frameclient/FrameSdk.h"
#include "framework/IWLog.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Stands in for the framework or the whiteboard: answers IUnknown and, when asked to, the
// whiteboard's interface, counting references.
class FakeUnknown final : public IUnknown
{
public:
    // By default it knows IUnknown only, which makes it the wrong object for Initialize.
    explicit FakeUnknown(bool isWhiteBoard = false) : m_isWhiteBoard(isWhiteBoard) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The whiteboard's interface is answered with this same object, so only the three IUnknown
        // methods may be called through the pointer.
        if (iid == IID_IUnknown || (m_isWhiteBoard && iid == IID_IWMultiWhiteBoard))
        {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Does not delete at zero, because the fakes live on the stack of their test.
    uint32_t Release() override { return --refs; }
    // Starts at 0 and not 1, so the number is exactly the count of references that the code under
    // test holds.
    std::atomic<uint32_t> refs{0};

private:
    bool m_isWhiteBoard;
};

// A helper made by its create function, released at the end.
struct HelperHandle
{
    // The create function returns the inner, non-delegating unknown. The interface is queried from
    // it, and that is the one reference the destructor gives back.
    HelperHandle()
    {
        // Starts as a failure so that the success checked below must have been written by the
        // call.
        HRESULT hr = E_FAIL;
        unknown = IMultiWBGraphicsHelperImp::CreateInstance(nullptr, &framework, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(unknown->NonDelegatingQueryInterface(IID_IMultiWBGraphicsHelper,
                                                      reinterpret_cast<void**>(&helper)),
                  S_OK);
    }
    ~HelperHandle() { helper->Release(); }
    // A member, so it is built before the constructor body hands it out and still exists when the
    // destructor releases the helper.
    FakeUnknown framework;
    // Not released separately: it belongs to the same object as helper.
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = nullptr;
    IMultiWBGraphicsHelper* helper = nullptr;
};

TEST(WhiteBoardModule, TableGetterChecksTheSize)
{
    EXPECT_EQ(MultiWhiteBoard_GetFuncTable(nullptr), E_POINTER);
    FrameModuleFuncTable table{};
    // The size field is checked before anything is filled in, so after the refusal the version
    // function is still null.
    table.cbSize = 64;
    EXPECT_EQ(MultiWhiteBoard_GetFuncTable(&table), E_FAIL);
    EXPECT_EQ(table.pfnGetVersion, nullptr);
    table.cbSize = 40;
    ASSERT_EQ(MultiWhiteBoard_GetFuncTable(&table), S_OK);

    // The third value starts at 9 to show that the call sets it to 0.
    uint32_t version = 0, second = 0, reserved = 9;
    EXPECT_EQ(table.pfnGetVersion(&version, &second, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(reserved, 0u);

    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.pfnGetClassTable(&rows, &count, 0), S_OK);
    ASSERT_EQ(count, 3u);
    // The rows are compared by position, so their order in the module's table is checked too.
    const std::pair<const char*, CLSID> expected[] = {{"MultiWhiteBoard", CLSID_MultiWhiteBoard},
                                                      {"MultiWBGraphicsHelper", CLSID_MultiWBGraphicsHelper},
                                                      {"RemoteFileConvert", CLSID_RemoteFileConvert}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(rows[i].szClassName, expected[i].first);
        EXPECT_EQ(*rows[i].pClsid, expected[i].second);
    }
    void* out = nullptr;
    const CLSID unknownClass = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    FakeUnknown framework;
    EXPECT_EQ(table.pfnCreateComponent(unknownClass, IID_IUnknown, nullptr, &framework, &out), E_FAIL);
    // A missing output pointer is reported as E_POINTER even though the class itself is known.
    EXPECT_EQ(table.pfnCreateComponent(CLSID_MultiWBGraphicsHelper, IID_IUnknown, nullptr, &framework, nullptr),
              E_POINTER);
}

// Starts the real framework with the whiteboard as its only module, so components are made by
// class id through the factory and not by calling their create functions.
class WhiteBoardFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the framework starts, so that whatever it looks up under the home folder
        // lands in the temporary one. The variable is not put back afterwards.
        setenv("HOME", m_home.c_str(), 1);
        // The module list has to be in place before the start that hands out the factory.
        FrameSetComponentModules({&MultiWhiteBoard_GetFuncTable});
        ASSERT_EQ(FrameClient_Start(false, L"", nullptr, &m_factory), S_OK);
        ASSERT_NE(m_factory, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, so the factory may still be
        // null. It is released before the framework is shut down.
        if (m_factory)
            m_factory->Release();
        FrameClient_Exit();
    }
    // Declared before m_home, whose initial value is read from it.
    kes_test::TempDir m_homeDir{"wbmodule"};
    std::string m_home = m_homeDir.Path().string();
    IComponentFactory* m_factory = nullptr;
};

// The enumeration hands back the context pointer it was given, here the vector to fill. Returning
// 0 lets it go on to the next class.
int CollectClass(const GUID*, const CLSID* clsid, void* context)
{
    static_cast<std::vector<CLSID>*>(context)->push_back(*clsid);
    return 0;
}

TEST_F(WhiteBoardFactory, HelperIsCreatedByClassIdAndTheModuleLogIsMade)
{
    IMultiWBGraphicsHelper* helper = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_MultiWBGraphicsHelper, IID_IMultiWBGraphicsHelper, nullptr,
                                         reinterpret_cast<void**>(&helper)),
              S_OK);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetDefaultLineWidth(), 8);
    WBGraphicsObj* obj = helper->AllocEmptyWBGraphicsObj(WBGT_ARROW);
    ASSERT_NE(obj, nullptr);
    // Takes the address of the pointer, and an object from the helper goes back through the
    // helper.
    helper->FreeWBGraphincsObj(&obj);
    helper->Release();

    // Read after a component has been created, since it is the module's creation that makes the
    // log.
    IWLog* log = FrameGetModuleWLog();
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->GetLogName(), L"TQWB");

    std::vector<CLSID> classes;
    const GUID anyCategory{};
    ASSERT_EQ(m_factory->EnumComponent(&anyCategory, &CollectClass, &classes), S_OK);
    // The same order as in the module's class table.
    EXPECT_EQ(classes, (std::vector<CLSID>{CLSID_MultiWhiteBoard, CLSID_MultiWBGraphicsHelper,
                                           CLSID_RemoteFileConvert}));
}

TEST_F(WhiteBoardFactory, WhiteBoardAndConverterRowsCreateTheirComponents)
{
    // Has to be in place before the converter is created, as the log line counted below is written
    // during creation.
    WBLogCapture capture;
    IWMultiWhiteBoard* board = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_MultiWhiteBoard, IID_IWMultiWhiteBoard, nullptr,
                                         reinterpret_cast<void**>(&board)),
              S_OK);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetCount(), 0u);
    board->Release();

    IRemoteFileConvert* converter = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_RemoteFileConvert, IID_IRemoteFileConvert, nullptr,
                                         reinterpret_cast<void**>(&converter)),
              S_OK);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(capture.Count("IRemoteFileConvertImp::CreateInstance :"), 1u);
    // Without a file manager nothing converts.
    EXPECT_EQ(converter->Convert(GUID{}, "/tmp/a.pptx", 1, "png", 96), 0u);
    converter->Release();
}

TEST(GraphicsHelper, CreationAndInterfaces)
{
    // Starts as a success so that the E_FAIL below must have been written by the call without a
    // framework.
    HRESULT hr = S_OK;
    FakeUnknown framework;
    // Without a place for the result nothing is created, even though the framework is given.
    EXPECT_EQ(IMultiWBGraphicsHelperImp::CreateInstance(nullptr, &framework, nullptr), nullptr);
    EXPECT_EQ(IMultiWBGraphicsHelperImp::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);

    HelperHandle h;
    EXPECT_EQ(h.helper->QueryInterface(IID_IMultiWBGraphicsHelper, nullptr), E_POINTER);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(h.helper->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Balances the reference from the query. The handle still holds its own, so the helper lives
    // on for the next check.
    unknown->Release();
    void* none = nullptr;
    // The helper works with a whiteboard but does not answer for its interface.
    EXPECT_EQ(h.helper->QueryInterface(IID_IWMultiWhiteBoard, &none), E_NOINTERFACE);
}

TEST(GraphicsHelper, InitializeKeepsTheWhiteBoardUntilReleased)
{
    // Both fakes are declared outside the block, so they outlive the helper and the count can be
    // read once it is gone.
    FakeUnknown whiteboard(true);
    FakeUnknown other;
    {
        HelperHandle h;
        // Null gives 1, which is S_FALSE: not an error code, but not S_OK either.
        EXPECT_EQ(h.helper->Initialize(nullptr), 1);
        // This fake knows IUnknown only, so the helper's query for the whiteboard interface fails
        // and its result is passed on.
        EXPECT_EQ(h.helper->Initialize(&other), E_NOINTERFACE);
        EXPECT_EQ(h.helper->Initialize(&whiteboard), S_OK);
        // The helper keeps one reference, the one its query took.
        EXPECT_EQ(whiteboard.refs, 1u);
        // A second whiteboard replaces the first without leaking its reference.
        EXPECT_EQ(h.helper->Initialize(&whiteboard), S_OK);
        EXPECT_EQ(whiteboard.refs, 1u);
        EXPECT_EQ(h.helper->Destroy(), S_OK);
    }
    // Exactly zero after both Destroy and the helper's own end. A second release would wrap the
    // unsigned count round to 4294967295.
    EXPECT_EQ(whiteboard.refs, 0u);
}

TEST(GraphicsHelper, AllocCopiesKeepTheSourcesId)
{
    HelperHandle h;
    auto text = MakeSample(WBGT_TEXT);
    // The copy is a separate object that the caller owns and must give back through the helper.
    WBGraphicsObj* copy = h.helper->AllocWBGraphicsObj(text.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text.get());
    ExpectSameObject(*text, *copy);
    h.helper->FreeWBGraphincsObj(&copy);

    EXPECT_EQ(h.helper->AllocWBGraphicsObj(nullptr), nullptr);
    // This kind is a base class, so no object of it can be made, whether empty or as a copy.
    EXPECT_EQ(h.helper->AllocEmptyWBGraphicsObj(WBGT_LINE), nullptr);
    auto line = MakeSample(WBGT_LINE); // a base class: the factory cannot make one
    EXPECT_EQ(h.helper->AllocWBGraphicsObj(line.get()), nullptr);
    // A source whose class disagrees with its code would give an uncopied object.
    auto pencilAsRect = MakeSample(WBGT_PENCIL);
    // Only the type code changes; the object is still a pencil. A factory that goes by the code
    // would make a rectangle, into which the pencil cannot be copied.
    pencilAsRect->m_obj_type = WBGT_RECT;
    EXPECT_EQ(h.helper->AllocWBGraphicsObj(pencilAsRect.get()), nullptr);
    // A null address counts as nothing to free and is not an error.
    EXPECT_EQ(h.helper->FreeWBGraphincsObj(nullptr), S_OK);
}

TEST(GraphicsHelper, DefaultsMatchTheFreeFunctions)
{
    HelperHandle h;
    EXPECT_EQ(h.helper->GetDefaultLineStyle(), 0);
    EXPECT_EQ(h.helper->GetDefaultFillMode(), 0);
    EXPECT_EQ(h.helper->GetDefaultFillStyle(), 0);
    // The text colour starts at 5 because its expected default is 0, so a call that wrote nothing
    // would be noticed.
    uint32_t line = 0, fill = 0, text = 5;
    EXPECT_EQ(h.helper->GetDefaultLineColor(&line), S_OK);
    EXPECT_EQ(h.helper->GetDefaultFillColor(&fill), S_OK);
    EXPECT_EQ(h.helper->GetDefaultTextColor(&text), S_OK);
    EXPECT_EQ(line, 0x00FF00u);
    EXPECT_EQ(fill, 0x00FF00u);
    EXPECT_EQ(text, 0u);
    // Both are zeroed first, because the comparison covers every byte of the struct, including
    // those behind the end of the face name.
    WBFont font{}, expected{};
    EXPECT_EQ(h.helper->GetDefaultFont(&font), S_OK);
    GetDefaultFont(&expected);
    EXPECT_EQ(std::memcmp(&font, &expected, sizeof(font)), 0);
}

// One row per modify call: the kind it is made on, what it changes and what it must leave.
struct ModifyCase
{
    const char* name;
    // The kinds build on each other: point attributes suit a pencil as well as a rectangle, line
    // style reaches arrows and ellipses but not a hand, and fill needs a plane shape.
    int32_t kind;
    // True means that check decides, also in the rows whose value is to be ignored. False means
    // that the object is of the wrong kind and must equal the copy made beforehand.
    bool changed;
    void (*call)(IMultiWBGraphicsHelper*, WBGraphicsObj**);
    // Null in the rows where changed is false, as those are compared as a whole.
    bool (*check)(const WBGraphicsObj*);
};

// The modify calls take addresses, with null for what is to stay, so the values need names. They
// sit at namespace scope because lambdas stored as plain function pointers cannot capture.
const int32_t kWidth1 = 1, kWidth2 = 2, kWidth8 = 8, kWidth9 = 9, kStyle0 = 0, kStyle4 = 4;
const uint32_t kColor = 0xABCDEF;

// The widths lie on both sides of the accepted range: 1 and 9 are ignored, 2 and 8 are taken. For
// the line style 0 is ignored and 4 is taken.
const ModifyCase kModifyCases[] = {
    {"width 1 ignored", WBGT_PENCIL, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyPointAttributes(o, nullptr, &kWidth1, nullptr); },
     [](const WBGraphicsObj* o) { return static_cast<const WBPointGraphics*>(o)->m_point_width == 8; }},
    {"width 9 ignored", WBGT_PENCIL, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyPointAttributes(o, nullptr, &kWidth9, nullptr); },
     [](const WBGraphicsObj* o) { return static_cast<const WBPointGraphics*>(o)->m_point_width == 8; }},
    {"width 2 applied", WBGT_HAND, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyPointAttributes(o, nullptr, &kWidth2, nullptr); },
     [](const WBGraphicsObj* o) { return static_cast<const WBPointGraphics*>(o)->m_point_width == 2; }},
    {"width 8 and points and colour", WBGT_RECT, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) {
         // This vector is gone by the time check runs, so the helper must have copied the points.
         const std::vector<WBPoint> points = {{1, 2}, {3, 4}};
         h->ModifyPointAttributes(o, &points, &kWidth8, &kColor);
     },
     [](const WBGraphicsObj* o) {
         const auto* p = static_cast<const WBPointGraphics*>(o);
         return p->m_point_width == 8 && p->m_point.size() == 2 && p->m_point[1].y == 4 && p->m_point_color == kColor;
     }},
    {"style 0 ignored", WBGT_ARROW, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyLineAttributes(o, &kStyle0); },
     [](const WBGraphicsObj* o) { return static_cast<const WBLineGraphics*>(o)->m_line_style == 0; }},
    {"style 4 applied", WBGT_ELLIPSE, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyLineAttributes(o, &kStyle4); },
     [](const WBGraphicsObj* o) { return static_cast<const WBLineGraphics*>(o)->m_line_style == 4; }},
    {"line style on a hand", WBGT_HAND, false,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyLineAttributes(o, &kStyle4); }, nullptr},
    {"plane fill", WBGT_ROUNDRECT, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyPlaneAttributes(o, &kStyle4, &kColor, nullptr); },
     [](const WBGraphicsObj* o) {
         // The brush style was passed as null and has to keep its 0 while the other two values
         // change.
         const auto* p = static_cast<const WBPlaneGraphics*>(o);
         return p->m_fill_mode == 4 && p->m_brush_color == kColor && p->m_brush_style == 0;
     }},
    {"plane fill on a pencil", WBGT_PENCIL, false,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyPlaneAttributes(o, &kStyle4, &kColor, &kStyle4); },
     nullptr},
    {"text", WBGT_TEXT, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) {
         // Zeroed apart from weight and face, so the height of 0 expected below shows that the
         // font is taken over whole.
         WBFont font{};
         font.lfWeight = 900;
         std::strcpy(font.lfFaceName, "\xE9\xBB\x91\xE4\xBD\x93");
         h->ModifyTextAttributes(o, "\xF0\x9F\x98\x80 hi", &kColor, &font);
     },
     [](const WBGraphicsObj* o) {
         // The text begins with a character of four UTF-8 bytes and the face name is not ASCII;
         // both must come back byte for byte.
         const auto* t = static_cast<const WBTextGraphics*>(o);
         return t->m_text == "\xF0\x9F\x98\x80 hi" && t->m_text_color == kColor && t->m_text_font.lfWeight == 900 &&
                t->m_text_font.lfHeight == 0 && std::string(t->m_text_font.lfFaceName) == "\xE9\xBB\x91\xE4\xBD\x93";
     }},
    {"text on a rectangle", WBGT_RECT, false,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyTextAttributes(o, "x", &kColor, nullptr); },
     nullptr},
    {"picture name kept as given", WBGT_PICTURE, true,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) {
         // Long enough to show that the name is stored without being cut. The string is local, so
         // it must also have been copied.
         const std::string name(300, 'p');
         h->ModifyPictureAttributes(o, name.c_str(), &kColor, nullptr);
     },
     [](const WBGraphicsObj* o) {
         // The stream length was passed as null and stays 0, while the position takes the given
         // value.
         const auto* p = static_cast<const WBPictureGraphics*>(o);
         return p->m_file_name == std::string(300, 'p') && p->m_file_stream_pos == kColor &&
                p->m_file_stream_length == 0;
     }},
    {"picture on a text", WBGT_TEXT, false,
     [](IMultiWBGraphicsHelper* h, WBGraphicsObj** o) { h->ModifyPictureAttributes(o, "a.png", nullptr, nullptr); },
     nullptr},
};

TEST(GraphicsHelper, ModifyOperations)
{
    HelperHandle h;
    for (const ModifyCase& c : kModifyCases)
    {
        std::unique_ptr<WBGraphicsObj> obj(CreateWBGraphicsObj(c.kind));
        // A second object of the same kind, filled from the first, keeps the state before the call
        // for the rows that must change nothing.
        std::unique_ptr<WBGraphicsObj> before(CreateWBGraphicsObj(c.kind));
        CopyWBGraphicsObj(before.get(), obj.get());
        WBGraphicsObj* raw = obj.get();
        c.call(h.helper, &raw);
        // The calls take the address of the pointer but must change the object in place, not swap
        // it for another.
        EXPECT_EQ(raw, obj.get()) << c.name;
        if (c.changed)
            EXPECT_TRUE(c.check(obj.get())) << c.name;
        else
            ExpectSameObject(*before, *obj);
    }
}

TEST(GraphicsHelper, ModifyResultsAndLogLines)
{
    HelperHandle h;
    // Counts are running totals, so every expected number covers the whole test up to that check.
    WBLogCapture capture;
    auto pencil = MakeSample(WBGT_PENCIL);
    WBGraphicsObj* raw = pencil.get();
    WBGraphicsObj* none = nullptr;

    // No address at all gives null and the first of two failure lines.
    EXPECT_EQ(h.helper->ModifyLineAttributes(nullptr, &kStyle4), nullptr);
    EXPECT_EQ(capture.Count("IMultiWBGraphicsHelperImp::ModifyLineAttributes Fail ."), 1u);
    // With an object but no style to set, the object itself is returned although the call logs a
    // failure of its own kind.
    EXPECT_EQ(h.helper->ModifyLineAttributes(&raw, nullptr), pencil.get());
    EXPECT_EQ(capture.Count("IMultiWBGraphicsHelperImp::ModifyLineAttributes Fail2 ."), 1u);
    EXPECT_EQ(h.helper->ModifyLineAttributes(&none, &kStyle4), nullptr);
    // A pencil has no text, so it comes back unchanged and the line that reports a change must be
    // missing.
    EXPECT_EQ(h.helper->ModifyTextAttributes(&raw, "x", nullptr, nullptr), pencil.get());
    EXPECT_EQ(capture.Count("IMultiWBGraphicsHelperImp::ModifyTextAttributes :"), 0u);
    // A pencil does take a line style, so this is the case that is applied and logged with the
    // object's address.
    EXPECT_EQ(h.helper->ModifyLineAttributes(&raw, &kStyle4), pencil.get());
    EXPECT_EQ(capture.Count("IMultiWBGraphicsHelperImp::ModifyLineAttributes :0x"), 1u);
    EXPECT_EQ(h.helper->ModifyPointAttributes(nullptr, nullptr, nullptr, nullptr), nullptr);
    // The result does not tell whether anything changed: a pencil has no fill, yet it is returned
    // like an object that was modified.
    EXPECT_EQ(h.helper->ModifyPlaneAttributes(&raw, nullptr, nullptr, nullptr), pencil.get());
    EXPECT_EQ(h.helper->ModifyPictureAttributes(&none, "a", nullptr, nullptr), nullptr);
}

} // namespace

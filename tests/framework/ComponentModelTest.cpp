// The component model: creation through class tables, reference counts, aggregation and the
// module function table.
#include "ComponentTestUtil.h"

#include "framework/FrameModule.h"
#include "framework/FramePtr.h"
#include "framework/FrameUnknown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using FRAMEWORKSDK::CFramePtr;
using FRAMEWORKSDK::CFrameUnknown;
using FRAMEWORKSDK::FrameObjectCount;
using FRAMEWORKSDK::INonDelegatingUnknown;
using frametest::FakeOuter;
using frametest::RefCountOf;

namespace {

constexpr IID IID_ITestWidget = {0x5B0C7E0A, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
// Differs from IID_ITestWidget only in its last byte, so a comparison that stopped short of the
// full identifier would wrongly find a match.
constexpr IID IID_INotServed = {0x5B0C7E0A, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF9}};
constexpr CLSID CLSID_Widget = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr CLSID CLSID_Second = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr CLSID CLSID_NullOk = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr CLSID CLSID_NullSilent = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
constexpr CLSID CLSID_FailWithObject = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};
constexpr CLSID CLSID_NeedsFramework = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 6}};
// Has no row in kRows, so the search for it runs through the whole table.
constexpr CLSID CLSID_Unknown = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 99}};

// The protected, non-virtual destructor keeps callers from deleting through the interface; a
// widget's life ends through Release.
class ITestWidget : public IUnknown
{
public:
    virtual int Value() = 0;

protected:
    ~ITestWidget() = default;
};

// Raised by each widget's destructor and set to zero in SetUp, so a ComponentModelTest test reads
// the number destroyed since its own start.
std::atomic<int> g_widgetsDestroyed{0};

// A widget has two sets of IUnknown calls. Those of ITestWidget go to GetOwner(), which is the
// outer object when there is one, while the NonDelegating calls work on the widget's own count. A
// new widget starts with a count of zero, so somebody has to take a reference before it can be
// released.
class CTestWidget : public ITestWidget, public CFrameUnknown
{
public:
    CTestWidget(IUnknown* outer, IUnknown* framework, int value)
        : CFrameUnknown("TestWidget", outer, framework), m_value(value)
    {
    }
    ~CTestWidget() override { ++g_widgetsDestroyed; }

    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    int Value() override { return m_value; }

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The cast picks the ITestWidget base, whose address callers will use after the trip
        // through void*. Everything else goes to the base class, which answers IID_IUnknown and
        // refuses unknown identifiers with E_NOINTERFACE and a null out pointer.
        if (iid == IID_ITestWidget)
            return GetInterface(static_cast<ITestWidget*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }

private:
    int m_value;
};

// Value becomes the widget's answer to Value(), which tells a test which row of kRows built it.
// The widget is returned with a count of zero; the creating call must obtain the caller's
// reference.
template <int Value>
INonDelegatingUnknown* CreateWidget(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    *hr = S_OK;
    return new CTestWidget(outer, framework, Value);
}

// Reports success without an object; the creation has to turn this into E_OUTOFMEMORY rather than
// hand out null with S_OK.
INonDelegatingUnknown* CreateNullOk(IUnknown*, IUnknown*, HRESULT* hr)
{
    *hr = S_OK;
    return nullptr;
}

// Leaves hr unwritten, so the caller is left with whatever code it stored there beforehand. The
// case table expects E_FAIL.
INonDelegatingUnknown* CreateNullSilent(IUnknown*, IUnknown*, HRESULT*) { return nullptr; }

// Breaks the contract on purpose: a failure code together with an object.
INonDelegatingUnknown* CreateFailWithObject(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    *hr = E_INVALIDARG;
    // The creation must both keep the failure code and destroy this widget, or TearDown would
    // report a leak.
    return new CTestWidget(outer, framework, 0);
}

INonDelegatingUnknown* CreateNeedsFramework(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    if (!framework)
    {
        *hr = E_POINTER;
        return nullptr;
    }
    *hr = S_OK;
    return new CTestWidget(outer, framework, 3);
}

// Row order is part of the tests. The first row has no identifier and must not be dereferenced.
// CLSID_Second appears first without a create function, then with one, so a search that stopped at
// the first match on the identifier would fail. CLSID_Widget appears twice, with values 1 and 9,
// and the earlier row must win.
const ComponentClassEntry kRows[] = {
    {"NoId", nullptr, nullptr, &CreateWidget<100>},
    {"SecondWithoutCreate", &CLSID_Second, nullptr, nullptr},
    {"Widget", &CLSID_Widget, nullptr, &CreateWidget<1>},
    {"WidgetAgain", &CLSID_Widget, nullptr, &CreateWidget<9>},
    {"Second", &CLSID_Second, nullptr, &CreateWidget<2>},
    {"NullOk", &CLSID_NullOk, nullptr, &CreateNullOk},
    {"NullSilent", &CLSID_NullSilent, nullptr, &CreateNullSilent},
    {"FailWithObject", &CLSID_FailWithObject, nullptr, &CreateFailWithObject},
    {"NeedsFramework", &CLSID_NeedsFramework, nullptr, &CreateNeedsFramework},
};
constexpr uint32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// The argument order differs from FrameModuleCreateComponent: outer and framework come last here
// so that they can default to null.
HRESULT Create(REFCLSID clsid, REFIID iid, void** out, IUnknown* outer = nullptr, IUnknown* framework = nullptr)
{
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kRows, kRowCount);
}

class ComponentModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object count is program-wide, so the fixture compares with its value at the start
        // instead of assuming zero. Smart pointers local to a test body are gone before TearDown
        // reads the count again.
        m_liveAtStart = FrameObjectCount.load();
        g_widgetsDestroyed = 0;
    }
    void TearDown() override { EXPECT_EQ(FrameObjectCount.load(), m_liveAtStart) << "objects leaked"; }

    int32_t m_liveAtStart = 0;
};

TEST_F(ComponentModelTest, CreatedComponentHoldsOneReferenceForTheCaller)
{
    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(Create(CLSID_Widget, IID_ITestWidget, widget.Out()), S_OK);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->Value(), 1) << "the first matching row creates";
    EXPECT_EQ(RefCountOf(widget.Get()), 1u);
    EXPECT_EQ(FrameObjectCount.load(), m_liveAtStart + 1);
    // Detach gives up the pointer without releasing it, so this Release drops the only reference
    // and the smart pointer's destructor does not release a second time.
    EXPECT_EQ(widget.Detach()->Release(), 0u);
    EXPECT_EQ(g_widgetsDestroyed, 1);
}

TEST_F(ComponentModelTest, RowsWithoutIdOrCreateFunctionAreSkipped)
{
    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(Create(CLSID_Second, IID_ITestWidget, widget.Out()), S_OK);
    EXPECT_EQ(widget->Value(), 2);
}

struct CreateCase
{
    // Becomes the last part of the test's name, so it must be unique and use only characters that
    // GoogleTest allows there.
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
    int destroyed; // objects built and destroyed again during the call
};

// GoogleTest finds this overload by argument type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateResultTest : public ComponentModelTest, public ::testing::WithParamInterface<CreateCase>
{
};

TEST_P(CreateResultTest, AnswersAndCleansUp)
{
    const CreateCase& c = GetParam();
    // Starts at a non-null value so that clearing it can be seen; a null start would let the last
    // check pass even if nothing were written. For the other failures the pointer's final value is
    // not checked.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(Create(*c.clsid, *c.iid, &out), c.expected);
    EXPECT_EQ(g_widgetsDestroyed, c.destroyed);
    EXPECT_EQ(FrameObjectCount.load(), m_liveAtStart);
    if (c.expected == E_NOINTERFACE)
    {
        EXPECT_EQ(out, nullptr) << "a refused query clears the out pointer";
    }
}

// The last number tells how far each creation gets. UnsupportedInterface builds a widget and loses
// it when the query fails, so 1. FailureWithObject gets a widget along with an error code and has
// to discard it, also 1. In the other cases no widget is ever built, so 0.
INSTANTIATE_TEST_SUITE_P(
    Results, CreateResultTest,
    ::testing::Values(CreateCase{"UnsupportedInterface", &CLSID_Widget, &IID_INotServed, E_NOINTERFACE, 1},
                      CreateCase{"UnknownClass", &CLSID_Unknown, &IID_ITestWidget, E_FAIL, 0},
                      CreateCase{"SuccessWithoutObject", &CLSID_NullOk, &IID_ITestWidget, E_OUTOFMEMORY, 0},
                      CreateCase{"NullWithoutCode", &CLSID_NullSilent, &IID_ITestWidget, E_FAIL, 0},
                      CreateCase{"FailureWithObject", &CLSID_FailWithObject, &IID_ITestWidget, E_INVALIDARG, 1},
                      CreateCase{"NeedsFramework", &CLSID_NeedsFramework, &IID_ITestWidget, E_POINTER, 0}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

TEST_F(ComponentModelTest, NullOutPointerIsRefusedBeforeAnythingIsBuilt)
{
    EXPECT_EQ(Create(CLSID_Widget, IID_ITestWidget, nullptr), E_POINTER);
    // An empty table would otherwise mean an unknown class and E_FAIL; E_POINTER shows that the
    // out pointer is checked before the search.
    EXPECT_EQ(FrameModuleCreateComponent(CLSID_Widget, IID_ITestWidget, nullptr, nullptr, nullptr, nullptr, 0),
              E_POINTER);
    EXPECT_EQ(g_widgetsDestroyed, 0);
}

TEST_F(ComponentModelTest, FrameworkPointerReachesTheComponent)
{
    // Declared before the widget, so it is still alive when the widget, which keeps an uncounted
    // pointer to it, is destroyed at the end of the scope.
    FakeOuter framework;
    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(Create(CLSID_NeedsFramework, IID_ITestWidget, widget.Out(), nullptr, &framework), S_OK);
    // The downcast is valid because CreateNeedsFramework builds nothing but CTestWidget.
    EXPECT_EQ(static_cast<CTestWidget*>(widget.Get())->GetFramework(), &framework);
    EXPECT_EQ(framework.refs.load(), 0u) << "the framework pointer is kept, not counted";
}

TEST_F(ComponentModelTest, NonDelegatingUnknownRaisesTheObjectsOwnCount)
{
    auto* widget = new CTestWidget(nullptr, nullptr, 5);
    // Built without the class table, the widget has no reference yet; this first one makes the
    // count 1 and is given back at the end of the test.
    EXPECT_EQ(widget->NonDelegatingAddRef(), 1u);

    void* unknown = nullptr;
    ASSERT_EQ(widget->NonDelegatingQueryInterface(IID_IUnknown, &unknown), S_OK);
    auto* asUnknown = static_cast<IUnknown*>(unknown);
    // The test's own reference and the one from the query make 2, both on the widget since it has
    // no outer object.
    EXPECT_EQ(RefCountOf(asUnknown), 2u);

    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(widget->NonDelegatingQueryInterface(IID_INotServed, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(widget->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // The unknown answers the object's interfaces too.
    CFramePtr<ITestWidget> typed;
    ASSERT_EQ(asUnknown->QueryInterface(IID_ITestWidget, typed.Out()), S_OK);
    EXPECT_EQ(typed->Value(), 5);
    // Must come before the Release below. The count is 3 while typed holds the widget and 2 after
    // this, so that Release returns 1 and the final non-delegating one returns 0.
    typed.Reset();

    EXPECT_EQ(asUnknown->Release(), 1u);
    EXPECT_EQ(g_widgetsDestroyed, 0);
    EXPECT_EQ(widget->NonDelegatingRelease(), 0u);
    EXPECT_EQ(g_widgetsDestroyed, 1);
}

TEST_F(ComponentModelTest, AggregatedInterfacesCountOnTheOuterObject)
{
    // Has to outlive the widget, which calls it for every delegated AddRef and Release, so it is
    // declared first.
    FakeOuter outer;
    CFramePtr<IUnknown> inner;
    // An outer object takes its inner object's non-delegating unknown.
    ASSERT_EQ(Create(CLSID_Widget, IID_IUnknown, inner.Out(), &outer), S_OK);
    EXPECT_EQ(outer.refs.load(), 0u);

    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(inner->QueryInterface(IID_ITestWidget, widget.Out()), S_OK);
    EXPECT_EQ(outer.refs.load(), 1u) << "the handed-out interface counts on the outer object";
    EXPECT_EQ(RefCountOf(inner.Get()), 1u) << "the inner count is untouched";

    // The inner object's interfaces delegate every IUnknown call to the outer object.
    const int queriesBefore = outer.queries.load();
    // Every interface of an aggregate must give the same IUnknown, the outer object's; otherwise
    // callers could not compare object identity. The query therefore ends at outer and not at
    // inner.
    CFramePtr<IUnknown> viaWidget;
    ASSERT_EQ(widget->QueryInterface(IID_IUnknown, viaWidget.Out()), S_OK);
    EXPECT_EQ(viaWidget.Get(), static_cast<IUnknown*>(&outer));
    EXPECT_EQ(outer.queries.load(), queriesBefore + 1);
    // This pointer holds a reference on outer, so it has to go before the check for zero.
    viaWidget.Reset();

    // The widget interface goes before inner: its reference counts on outer and does not keep the
    // inner object alive, so the other order would leave a dangling pointer.
    widget.Reset();
    EXPECT_EQ(outer.refs.load(), 0u);
    EXPECT_EQ(g_widgetsDestroyed, 0);
    inner.Reset();
    EXPECT_EQ(g_widgetsDestroyed, 1);
}

TEST_F(ComponentModelTest, AggregatedCreationIsOnlyForTheNonDelegatingUnknown)
{
    // Asked for another interface, the new inner object would hold no reference of its own and
    // die while its pointer is handed out.
    FakeOuter outer;
    void* out = nullptr;
    EXPECT_EQ(Create(CLSID_Widget, IID_ITestWidget, &out, &outer), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_widgetsDestroyed, 0) << "nothing is built";
    EXPECT_EQ(outer.refs.load(), 0u);
}

// Eight threads make 20000 balanced pairs each, 160000 in all. The test's own reference keeps the
// count at 1 or more throughout, so no Release in the loop may destroy the widget, and a single
// lost update would show as a wrong final count or an early destruction.
TEST_F(ComponentModelTest, CountsStayExactUnderConcurrentUse)
{
    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(Create(CLSID_Widget, IID_ITestWidget, widget.Out()), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                widget->AddRef();
                widget->Release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(g_widgetsDestroyed, 0);
    EXPECT_EQ(RefCountOf(widget.Get()), 1u);
    widget.Reset();
    EXPECT_EQ(g_widgetsDestroyed, 1);
}

TEST_F(ComponentModelTest, ModulesCanUnloadOnlyWithoutLiveObjects)
{
    // FrameModuleCanUnloadNow answers for the whole program, so an object left alive by another
    // test would turn the first S_OK into S_FALSE.
    ASSERT_EQ(m_liveAtStart, 0);
    EXPECT_EQ(FrameModuleCanUnloadNow(), S_OK);
    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(Create(CLSID_Widget, IID_ITestWidget, widget.Out()), S_OK);
    EXPECT_EQ(FrameModuleCanUnloadNow(), S_FALSE);
    widget.Reset();
    EXPECT_EQ(FrameModuleCanUnloadNow(), S_OK);
}

// A module built from the shared entry points, as every component module is.
HRESULT TestModule_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    // The caller receives a pointer to kRows itself, not a copy, so the table has to stay in place
    // as long as a host may read it.
    return FrameModuleAnswerClassTable(kRows, kRowCount, table, count);
}

HRESULT TestModule_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kRows, kRowCount);
}

HRESULT TestModule_GetFuncTable(FrameModuleFuncTable* table)
{
    // The entries are positional. The leading 0 is the size field, as the size that counts is the
    // one in the caller's table; the three trailing nulls are the places that only the framework
    // module fills.
    static const FrameModuleFuncTable entries = {0, &FrameModuleGetVersion, &TestModule_GetClassTable,
                                                 &FrameModuleCanUnloadNow, &TestModule_CreateComponent,
                                                 nullptr, nullptr, nullptr};
    return FrameModuleFillFuncTable(table, entries);
}

TEST_F(ComponentModelTest, ModuleTableOfTheWrongSizeIsRefusedUnfilled)
{
    EXPECT_EQ(TestModule_GetFuncTable(nullptr), E_POINTER);
    // Each of these differs from the component table's size: the framework module's size, zero,
    // and 8 bytes too many. The null checks show that no entry is written before the size is
    // compared.
    for (uint32_t size : {kFrameWorkTableSize, 0u, kFrameModuleTableSize + 8})
    {
        FrameModuleFuncTable table{};
        table.cbSize = size;
        EXPECT_EQ(TestModule_GetFuncTable(&table), E_FAIL) << size;
        EXPECT_EQ(table.pfnGetVersion, nullptr);
        EXPECT_EQ(table.pfnCreateComponent, nullptr);
    }
}

TEST_F(ComponentModelTest, HostReachesTheModuleThroughItsTable)
{
    FrameModuleFuncTable table{};
    // The size is an input: the host states which table layout it knows, and the module refuses
    // any other.
    table.cbSize = kFrameModuleTableSize;
    ASSERT_EQ(TestModule_GetFuncTable(&table), S_OK);
    EXPECT_EQ(table.pfnInitFrameWork, nullptr) << "a component module fills only its four entries";

    // reserved starts at 7 so that the expected 0 proves it was written.
    uint32_t version = 0, second = 0, reserved = 7;
    ASSERT_EQ(table.pfnGetVersion(&version, &second, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(reserved, 0u);
    // Each output is optional, so a host may pass null for values it does not need.
    EXPECT_EQ(table.pfnGetVersion(nullptr, nullptr, nullptr), S_OK);

    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.pfnGetClassTable(&rows, &count, 0), S_OK);
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(count, kRowCount);

    CFramePtr<ITestWidget> widget;
    ASSERT_EQ(table.pfnCreateComponent(CLSID_Widget, IID_ITestWidget, nullptr, nullptr, widget.Out()), S_OK);
    EXPECT_EQ(widget->Value(), 1);
    EXPECT_EQ(table.pfnCanUnloadNow(), S_FALSE);
    widget.Reset();
    EXPECT_EQ(table.pfnCanUnloadNow(), S_OK);
}

TEST_F(ComponentModelTest, FrameworkModuleTableNeedsItsOwnSize)
{
    // Lambdas without captures convert to plain function pointers. The last one returns
    // E_UNEXPECTED, a code of its own, so calling it through the filled table shows that the right
    // entry arrived in that place.
    static const FrameModuleFuncTable entries = {
        0, &FrameModuleGetVersion, &TestModule_GetClassTable, &FrameModuleCanUnloadNow,
        &TestModule_CreateComponent, [](bool, const wchar_t*, const wchar_t*) -> HRESULT { return S_OK; },
        []() -> HRESULT { return S_OK; }, [](REFIID, void**) -> HRESULT { return E_UNEXPECTED; }};

    FrameModuleFuncTable small{};
    small.cbSize = kFrameModuleTableSize;
    // A table that states the component size promises no room for the last three entries, so
    // filling it with the framework's size has to fail.
    EXPECT_EQ(FrameModuleFillFuncTable(&small, entries, kFrameWorkTableSize), E_FAIL);

    FrameModuleFuncTable full{};
    full.cbSize = kFrameWorkTableSize;
    ASSERT_EQ(FrameModuleFillFuncTable(&full, entries, kFrameWorkTableSize), S_OK);
    EXPECT_NE(full.pfnInitFrameWork, nullptr);
    EXPECT_NE(full.pfnExitFrameWork, nullptr);
    EXPECT_EQ(full.pfnQueryInterface(IID_IUnknown, nullptr), E_UNEXPECTED);
}

} // namespace

namespace {

// A component that asks to be stopped at the framework's exit and counts the stops.
class ExitingObject : public FRAMEWORKSDK::CFrameUnknown
{
public:
    ExitingObject(IUnknown* outer, IUnknown* framework, std::atomic<int>* stops)
        : CFrameUnknown("ExitingObject", outer, framework), m_stops(stops)
    {
        // Joining comes last, when m_stops is already set, because OnFrameExit uses it.
        JoinFrameExit();
    }

protected:
    void OnFrameExit() override { m_stops->fetch_add(1); }

private:
    std::atomic<int>* m_stops;
};

// The exit reaches live objects of its own framework once, never one already released or
// aggregated (its outer object decides), and leaves each with the count it had.
TEST(FrameExitTest, StopsLiveObjectsOfItsFrameworkOnly)
{
    frametest::FakeOuter framework;
    frametest::FakeOuter otherFramework;
    frametest::FakeOuter outer;
    std::atomic<int> liveStops{0}, releasedStops{0}, otherStops{0}, aggregatedStops{0};
    auto* live = new ExitingObject(nullptr, &framework, &liveStops);
    auto* released = new ExitingObject(nullptr, &framework, &releasedStops);
    auto* other = new ExitingObject(nullptr, &otherFramework, &otherStops);
    auto* aggregated = new ExitingObject(&outer, &framework, &aggregatedStops);
    // The aggregated object gets no reference of its own, which is why it is deleted directly at
    // the end.
    for (auto* object : {live, released, other})
        object->NonDelegatingAddRef();
    // Drops the only reference and destroys the object before the exit runs, although it had
    // joined.
    released->NonDelegatingRelease();

    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
    EXPECT_EQ(liveStops.load(), 1);
    EXPECT_EQ(releasedStops.load(), 0);
    EXPECT_EQ(otherStops.load(), 0);
    EXPECT_EQ(aggregatedStops.load(), 0);
    // The exit's own reference is given back: the caller's release destroys the object.
    EXPECT_EQ(live->NonDelegatingRelease(), 0u);
    // live is destroyed by now, so a second exit must not reach it and its counter stays at 1.
    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
    EXPECT_EQ(liveStops.load(), 1);
    other->NonDelegatingRelease();
    delete aggregated;
}

// Components are handed those made before them (a file transfer its session manager): the
// newest stops first, so none stops under one still using it.
TEST(FrameExitTest, TheNewestObjectStopsFirst)
{
    class Ordered : public FRAMEWORKSDK::CFrameUnknown
    {
    public:
        Ordered(IUnknown* framework, int id, std::vector<int>* order)
            : CFrameUnknown("Ordered", nullptr, framework), m_id(id), m_order(order)
        {
            JoinFrameExit();
        }

    protected:
        void OnFrameExit() override { m_order->push_back(m_id); }

    private:
        int m_id;
        std::vector<int>* m_order;
    };
    frametest::FakeOuter framework;
    std::vector<int> order;
    std::vector<Ordered*> objects;
    // Created in ascending order, 0 to 3, so stopping the newest first gives 3, 2, 1, 0.
    for (int id = 0; id < 4; ++id)
    {
        objects.push_back(new Ordered(&framework, id, &order));
        objects.back()->NonDelegatingAddRef();
    }
    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
    // The exit stops objects but leaves the references of others alone, so each one taken in the
    // loop above is still to be released.
    for (Ordered* object : objects)
        object->NonDelegatingRelease();
}

// Objects released on other threads while the exit runs are either stopped while still alive
// or skipped, never reached once their last reference is gone (AddressSanitizer and
// ThreadSanitizer check the rest).
TEST(FrameExitTest, ObjectsReleasedDuringTheExitAreNeverReachedAfterwards)
{
    frametest::FakeOuter framework;
    std::atomic<int> stops{0};
    // Which thread wins differs from run to run; 50 rounds of 16 objects give many chances for a
    // release to fall in the middle of the exit.
    for (int round = 0; round < 50; ++round)
    {
        std::vector<ExitingObject*> objects;
        for (int i = 0; i < 16; ++i)
        {
            objects.push_back(new ExitingObject(nullptr, &framework, &stops));
            objects.back()->NonDelegatingAddRef();
        }
        // Drops each object's only outside reference while RunFrameExit walks the same objects. An
        // object the exit is just stopping has to survive until the exit lets go of it.
        std::thread releaser([&] {
            for (ExitingObject* object : objects)
                object->NonDelegatingRelease();
        });
        FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
        // The thread reads objects by reference, so it must finish before the round ends and
        // destroys the vector.
        releaser.join();
    }
    // An object is stopped once at most, so 800 is the upper limit. There is no lower one: if the
    // releaser is always faster, no object is stopped at all.
    EXPECT_LE(stops.load(), 50 * 16);
}

} // namespace

#pragma once
// The part of GoogleTest's interface that the tests built for DOS use, small
// enough for a 16-bit program without exceptions or streams: TEST, TEST_F,
// fixtures, typed suites (TYPED_TEST_SUITE_P and the rest), and the
// EXPECT/ASSERT comparisons, ADD_FAILURE and SCOPED_TRACE. A failure names the file, the
// line and the expression; tests/dos/test_main.cc runs them all.

#include <cstdint>
#include <string>
#include <string_view>

namespace testing {

class Test {
 public:
  virtual ~Test() = default;
  virtual void SetUp() {}
  virtual void TearDown() {}
  virtual void TestBody() = 0;
};

namespace internal {

struct TestInfo {
  const char* suite;
  const char* name;
  Test* (*make)();
  TestInfo* next;
};

/// Adds a test to the list that RunAllTests walks.
bool Register(TestInfo* info);
/// Marks the running test failed and says where.
void Fail(const char* file, int line, const char* expression, const std::string& values);

inline std::string Show(long long value) {
  char text[24];
  int length = 0;
  const bool negative = value < 0;
  unsigned long long rest = negative ? 0ull - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
  do {
    text[length++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  std::string shown = negative ? "-" : "";
  while (length > 0) shown += text[--length];
  return shown;
}
inline std::string Show(std::string_view text) { return "\"" + std::string(text) + "\""; }
inline std::string Show(const char* text) { return Show(std::string_view(text)); }
inline std::string Show(const std::string& text) { return Show(std::string_view(text)); }
template <typename T>
std::string Show(const T& value) {
  if constexpr (__is_enum(T) || __is_integral(T)) {
    return Show(static_cast<long long>(value));
  } else {
    return "(a value)";
  }
}

/// What follows a failed check with <<: added to its line in the log.
void Note(const std::string& text);
struct Message {
  template <typename T>
  Message& operator<<(const T& value) {
    if constexpr (requires { std::string_view(value); }) {
      Note(std::string(std::string_view(value)));
    } else {
      Note(Show(value));
    }
    return *this;
  }
};
/// A note that each failure in its scope carries (SCOPED_TRACE), innermost
/// first.
class ScopedTrace {
 public:
  ScopedTrace(const char* file, int line, std::string_view message);
  ~ScopedTrace();
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;

  std::string place;  // "file:line: message"
  ScopedTrace* outer;
};
/// Lets `return Helper() = Message() << ...` leave a void test body.
struct ReturnHelper {
  void operator=(const Message&) const {}
};
/// Counts the running test as skipped.
void Skip();

/// Compares `a` and `b` with `compare`; each operand was evaluated once, by
/// the call, as GoogleTest evaluates it (an operand may take a value away).
template <typename Compare, typename A, typename B>
bool Check(Compare compare, const char* file, int line, const char* expression, const A& a,
           const B& b) {
  const bool ok = compare(a, b);
  if (!ok) Fail(file, line, expression, Show(a) + " vs " + Show(b));
  return ok;
}

/// A typed suite's tests for one type: each of `Tests` made with T and
/// registered as "<prefix>/<suite>.<name>", the names taken in order from
/// `names`, the REGISTER_TYPED_TEST_SUITE_P list as written ("A, B, C").
template <typename T, template <typename> class... Tests>
struct TypedTests {
  static bool Register(const char* prefix, const char* suite, const char* names) {
    const std::string* suite_name = new std::string(std::string(prefix) + "/" + suite);
    (RegisterOne(suite_name->c_str(), &names, []() -> Test* { return new Tests<T>; }), ...);
    return true;
  }

 private:
  // Takes the next name off `*names`.
  static void RegisterOne(const char* suite, const char** names, Test* (*make)()) {
    const char* at = *names;
    while (*at == ' ' || *at == '\n' || *at == '\t' || *at == ',') ++at;
    const char* end = at;
    while (*end != '\0' && *end != ',' && *end != ' ' && *end != '\n' && *end != '\t') ++end;
    *names = end;
    const std::string* name = new std::string(at, end);
    ::testing::internal::Register(new TestInfo{suite, name->c_str(), make, nullptr});
  }
};

}  // namespace internal

int RunAllTests(const char* result_path);

}  // namespace testing

#define DUVOR_TEST_CLASS(suite, name) suite##_##name##_Test

// A test file too big for one program is built as several, each with
// DUVOR_DOS_TEST_PARTS (how many) and DUVOR_DOS_TEST_PART (which, from 0):
// a program registers and compiles the body of every DUVOR_DOS_TEST_PARTS-th
// test of the file only; the others' bodies stay templates never made.
#if defined(DUVOR_DOS_TEST_PARTS)
#define DUVOR_TEST_IN_PART(number) ((number) % DUVOR_DOS_TEST_PARTS == DUVOR_DOS_TEST_PART)
#else
#define DUVOR_TEST_IN_PART(number) true
#endif

#define DUVOR_TEST(suite, name, base) DUVOR_NUMBERED_TEST(suite, name, base, __COUNTER__)
#define DUVOR_NUMBERED_TEST(suite, name, base, number)                                       \
  class DUVOR_TEST_CLASS(suite, name) : public base {                                        \
   public:                                                                                   \
    static constexpr bool kInThisProgram = DUVOR_TEST_IN_PART(number);                       \
    void TestBody() override {                                                               \
      if constexpr (kInThisProgram) Body<0>();                                               \
    }                                                                                        \
    template <int>                                                                           \
    void Body();                                                                             \
  };                                                                                         \
  static ::testing::internal::TestInfo suite##_##name##_info = {                             \
      #suite, #name, []() -> ::testing::Test* { return new DUVOR_TEST_CLASS(suite, name); }, \
      nullptr};                                                                              \
  [[maybe_unused]] static bool suite##_##name##_registered =                                 \
      DUVOR_TEST_CLASS(suite, name)::kInThisProgram &&                                       \
      ::testing::internal::Register(&suite##_##name##_info);                                 \
  template <int>                                                                             \
  void DUVOR_TEST_CLASS(suite, name)::Body()

#define TEST(suite, name) DUVOR_TEST(suite, name, ::testing::Test)
#define TEST_F(fixture, name) DUVOR_TEST(fixture, name, fixture)

// A typed suite: its tests are class templates in the namespace
// <suite>_typed, each deriving from the fixture template with the type as
// TypeParam; REGISTER_TYPED_TEST_SUITE_P names them all, and each
// INSTANTIATE_TYPED_TEST_SUITE_P registers them for one type.
#define TYPED_TEST_SUITE_P(suite) \
  namespace suite##_typed {}      \
  static_assert(true, "")

#define TYPED_TEST_P(suite, name)               \
  namespace suite##_typed {                     \
    template <typename DuvorTypeParam>          \
    class name : public suite<DuvorTypeParam> { \
     public:                                    \
      using TypeParam = DuvorTypeParam;         \
      void TestBody() override;                 \
    };                                          \
  }                                             \
  template <typename DuvorTypeParam>            \
  void suite##_typed::name<DuvorTypeParam>::TestBody()

#define REGISTER_TYPED_TEST_SUITE_P(suite, ...)                                        \
  namespace suite##_typed {                                                            \
    template <typename T>                                                              \
    bool RegisterFor(const char* prefix) {                                             \
      return ::testing::internal::TypedTests<T, __VA_ARGS__>::Register(prefix, #suite, \
                                                                       #__VA_ARGS__);  \
    }                                                                                  \
  }                                                                                    \
  static_assert(true, "")

#define INSTANTIATE_TYPED_TEST_SUITE_P(prefix, suite, type)    \
  [[maybe_unused]] static bool prefix##_##suite##_registered = \
      suite##_typed::RegisterFor<type>(#prefix)

#define DUVOR_COMPARE(a, b, op, on_fail)                                                    \
  if (::testing::internal::Check([](const auto& x, const auto& y) { return bool(x op y); }, \
                                 __FILE__, __LINE__, #a " " #op " " #b, (a), (b)))          \
    ;                                                                                       \
  else                                                                                      \
    on_fail ::testing::internal::Message()

#define DUVOR_CONTINUE
#define DUVOR_RETURN return ::testing::internal::ReturnHelper() =
#define EXPECT_EQ(a, b) DUVOR_COMPARE(a, b, ==, DUVOR_CONTINUE)
#define EXPECT_NE(a, b) DUVOR_COMPARE(a, b, !=, DUVOR_CONTINUE)
#define EXPECT_LT(a, b) DUVOR_COMPARE(a, b, <, DUVOR_CONTINUE)
#define EXPECT_LE(a, b) DUVOR_COMPARE(a, b, <=, DUVOR_CONTINUE)
#define EXPECT_GT(a, b) DUVOR_COMPARE(a, b, >, DUVOR_CONTINUE)
#define EXPECT_GE(a, b) DUVOR_COMPARE(a, b, >=, DUVOR_CONTINUE)
#define EXPECT_TRUE(a) DUVOR_COMPARE(bool(a), true, ==, DUVOR_CONTINUE)
#define EXPECT_FALSE(a) DUVOR_COMPARE(bool(a), false, ==, DUVOR_CONTINUE)
#define GTEST_SKIP() DUVOR_RETURN(::testing::internal::Skip(), ::testing::internal::Message())
#define ASSERT_EQ(a, b) DUVOR_COMPARE(a, b, ==, DUVOR_RETURN)
#define ASSERT_NE(a, b) DUVOR_COMPARE(a, b, !=, DUVOR_RETURN)
#define ASSERT_LT(a, b) DUVOR_COMPARE(a, b, <, DUVOR_RETURN)
#define ASSERT_LE(a, b) DUVOR_COMPARE(a, b, <=, DUVOR_RETURN)
#define ASSERT_GT(a, b) DUVOR_COMPARE(a, b, >, DUVOR_RETURN)
#define ASSERT_GE(a, b) DUVOR_COMPARE(a, b, >=, DUVOR_RETURN)
#define ASSERT_TRUE(a) DUVOR_COMPARE(bool(a), true, ==, DUVOR_RETURN)
#define ASSERT_FALSE(a) DUVOR_COMPARE(bool(a), false, ==, DUVOR_RETURN)
#define ADD_FAILURE() \
  ::testing::internal::Fail(__FILE__, __LINE__, "ADD_FAILURE()", ""), ::testing::internal::Message()
#define DUVOR_JOIN2(a, b) a##b
#define DUVOR_JOIN(a, b) DUVOR_JOIN2(a, b)
#define SCOPED_TRACE(message) \
  ::testing::internal::ScopedTrace DUVOR_JOIN(duvor_trace_, __LINE__)(__FILE__, __LINE__, message)

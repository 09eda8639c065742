/*
 * Tests how name and value parameters are read from the command line, changed in argument lists
 * and wiped from the raw argument block. The lookups work on a list set for the whole process
 * through setCommandLineArguments, so tests that set it use a fixture that empties it afterwards.
 * The first entry is the program path and is never taken as a parameter. A null value means that
 * no value was given, an empty one that nothing follows the separator.
 */
#include "support/app/command_line_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class CommandLineTest : public ::testing::Test
{
protected:
    // The list outlives a test, so without this the next one would see old arguments.
    void TearDown() override { setCommandLineArguments({}); }
};

struct LookupCase
{
    const char* what;
    QStringList arguments; // program path first
    const char* name;
    // QString compares null and empty as equal, so this table cannot tell them apart; the isNull
    // tests below do.
    QString value;   // getParameterValue
    bool has;        // hasParameter
    // The default stands only for an absent name: a bare "login" counts as present and gives an
    // empty text.
    QString valueOr; // getParameterValueOr with the default "dflt"
};

// GoogleTest finds this by argument type when it prints a case, so it must stay in the namespace
// of LookupCase.
void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.arguments.join(' ').toStdString();
}

class LookupTest : public CommandLineTest, public ::testing::WithParamInterface<LookupCase>
{};

TEST_P(LookupTest, FindsTheFirstMatchingParameter)
{
    const LookupCase& c = GetParam();
    setCommandLineArguments(c.arguments);
    EXPECT_EQ(c.value, getParameterValue(c.name, "="));
    EXPECT_EQ(c.has, hasParameter(c.name, "="));
    EXPECT_EQ(c.valueOr, getParameterValueOr(c.name, "=", "dflt"));
}

// The what text becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupTest,
    ::testing::Values(
        LookupCase{"FirstOfTwoWins", {"pemtor", "address=a", "address=b"}, "address", "a", true, "a"},
        LookupCase{"EmptyValue", {"pemtor", "login="}, "login", "", true, ""},
        LookupCase{"NameWithoutSeparator", {"pemtor", "login"}, "login", QString(), true, ""},
        LookupCase{"NamesAreCaseSensitive", {"pemtor", "Address=a"}, "address", QString(), false, "dflt"},
        LookupCase{"ValueKeepsLaterSeparators", {"pemtor", "password=a=b"}, "password", "a=b", true, "a=b"},
        LookupCase{"EmptyNameMatchesNothing", {"pemtor", "=x"}, "", QString(), false, "dflt"},
        LookupCase{"ProgramPathIsNoParameter", {"sound=no"}, "sound", QString(), false, "dflt"},
        LookupCase{"OthersAreSkipped", {"pemtor", "debugwav=/tmp/x.wav", "sound=NO"}, "sound", "NO", true, "NO"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.what); });

TEST_F(CommandLineTest, NullValueWhenNothingMatches)
{
    setCommandLineArguments({"pemtor", "other=1"});
    EXPECT_TRUE(getParameterValue("sound", "=").isNull());
}

TEST(ParseParameterTest, MatchesOnlyTheNameBeforeTheFirstSeparator)
{
    QString value = "unchanged";
    EXPECT_FALSE(parseParameter("a=1", "b", "=", &value));
    EXPECT_EQ("unchanged", value);
    EXPECT_FALSE(parseParameter("a", "a", "=", &value));
    EXPECT_FALSE(parseParameter("a=1", "a", "", &value));
    EXPECT_FALSE(parseParameter("", "a", "=", &value));
    // The value starts after the first whole separator: "::" is at 1 and 2 characters long, so the
    // value runs from 3 and keeps the second "::".
    EXPECT_TRUE(parseParameter("a::b::c", "a", "::", &value));
    EXPECT_EQ("b::c", value);
    // The output may be left out when only the match matters.
    EXPECT_TRUE(parseParameter("a=1", "a", "="));
}

TEST_F(CommandLineTest, ArgumentsAndParameterListsSkipTheProgramPath)
{
    setCommandLineArguments({"address=x", "login", "sound=no"});
    EXPECT_FALSE(hasArgument("address=x"));
    EXPECT_TRUE(hasArgument("login"));
    EXPECT_FALSE(hasArgument("Login"));
    // The old entry must be gone afterwards: the list is replaced, not added to.
    QStringList parameters{"stale"};
    getParameters(&parameters);
    EXPECT_EQ((QStringList{"login", "sound=no"}), parameters);
}

TEST(ArgumentListTest, AddArgumentKeepsTextsUnique)
{
    QStringList args{"a=1"};
    addArgument(&args, "a=1");
    EXPECT_EQ(QStringList{"a=1"}, args);
    addArgument(&args, "A=1");
    EXPECT_EQ((QStringList{"a=1", "A=1"}), args);
}

TEST(ArgumentListTest, SetParameterReplacesTheFirstOrAppends)
{
    QStringList args{"x=0"};
    setParameter(&args, "a", "=", "1");
    EXPECT_EQ((QStringList{"x=0", "a=1"}), args);
    // With two parameters of one name only the first is replaced, which is also the one a lookup
    // returns.
    args << "a=2";
    setParameter(&args, "a", "=", "3");
    EXPECT_EQ((QStringList{"x=0", "a=3", "a=2"}), args);
}

// The arguments in one block, each ended by a zero, as the kernel lays them
// out and shows them in /proc/PID/cmdline.
class ArgumentBlock
{
public:
    explicit ArgumentBlock(const std::vector<std::string>& arguments)
    {
        for (const std::string& argument : arguments)
            bytes_.insert(bytes_.end(), argument.c_str(), argument.c_str() + argument.size() + 1);
        // The pointers are taken only after all bytes are in place, because a growing vector moves
        // its contents and would leave earlier pointers dangling. Each step goes past one argument
        // and its zero, so an empty argument works too.
        for (size_t at = 0; at < bytes_.size(); at += std::strlen(&bytes_[at]) + 1)
            argv_.push_back(&bytes_[at]);
        // argv ends with a null pointer, as in main; argc leaves it out.
        argv_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(argv_.size()) - 1; }
    char** argv() { return argv_.data(); }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<char> bytes_;
    std::vector<char*> argv_;
};

struct TakeCase
{
    std::vector<std::string> arguments;
    QString taken;
    std::string left; // the block afterwards
};

TEST(TakeParameterValueTest, ReturnsTheFirstValueAndZeroesEveryValueInPlace)
{
    using namespace std::string_literals;
    // "s3cret" becomes 6 zeros and its own ending zero follows, hence 7 in a row. The block keeps
    // its length, so later arguments stay where they are. The s suffix keeps the zeros inside the
    // expected texts. In the last case nothing matches: the program path, another case, a longer
    // name and a name without a separator all stay as they were.
    const TakeCase cases[] = {
        {{"pemtor", "login=demo", "password=s3cret", "x"}, "s3cret", "pemtor\0login=demo\0password=\0\0\0\0\0\0\0x\0"s},
        {{"pemtor", "password=a=b", "password=cd"}, "a=b", "pemtor\0password=\0\0\0\0password=\0\0\0"s},
        {{"pemtor", "password="}, "", "pemtor\0password=\0"s},
        {{"password=x", "Password=y", "passwordx=z", "password"},
         QString(),
         "password=x\0Password=y\0passwordx=z\0password\0"s},
    };
    for (const TakeCase& c : cases)
    {
        ArgumentBlock block(c.arguments);
        const QString taken = takeParameterValue(block.argc(), block.argv(), "password", "=");
        EXPECT_EQ(taken, c.taken);
        // Checked on its own, because the comparison above also passes for null against empty.
        EXPECT_EQ(taken.isNull(), c.taken.isNull());
        EXPECT_EQ(block.text(), c.left);
    }
}

TEST(ArgumentListDeathTest, NullListsAreFatal)
{
    // The expected text is the name of the null argument, which the failure message must contain.
    EXPECT_DEATH(getParameters(nullptr), "parameters");
    EXPECT_DEATH(addArgument(nullptr, "a"), "args");
    EXPECT_DEATH(setParameter(nullptr, "a", "=", "1"), "args");
}

} // namespace

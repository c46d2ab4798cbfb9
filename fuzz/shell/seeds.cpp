// Seeds of the launch-link target: the links a page writes, with their delimiters literal and
// escaped once and twice, escaped parentheses inside a value, a comma in address and port,
// escapes nested far deeper than a link needs, and the key and value lines of the round trip.
#include "SeedCorpus.h"

#include <string>

using fuzzseed::SeedCorpus;

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    const char* const links[] = {
        "launcher.tqent://userName(user1)roomID(1008)userType(1)",
        "launcher.tqent://svrAddress(a.example,b.example)svrPort(1089,1090)nickName(Guest)auto(1)",
        "launcher.tqent://userName%28user1%29roomID%281008%29userType%281%29",
        "launcher.tqent%253A%252F%252FuserName%2528user1%2529roomPwd%2528r%2529userType%25281%2529",
        "launcher.tqent://nickName%28a%2529svrAddress%2528evil%2529%29roomID%285%29",
        "kestrune://sType(1)userName(u)userType(1)",
        "launcher.tqent://roomID(7)userPwd(p)trailing(",
        "launcher.tqent://nickName(%25252541)",
        "userName\nu\nnickName\na)b(c\nroomID\n1008\n",
    };
    for (const char* link : links)
        corpus.Add("fuzz_launch_link", std::string_view(link));
    // An escape nested 200 levels deep, in a value and in the whole link.
    std::string nested = "%";
    for (int level = 0; level < 200; ++level)
        nested += "25";
    corpus.Add("fuzz_launch_link", "launcher.tqent://nickName(" + nested + "41)");
    corpus.Add("fuzz_launch_link", "launcher.tqent" + nested + "3A//roomID" + nested + "281" + nested + "29");
    return corpus.Write();
}

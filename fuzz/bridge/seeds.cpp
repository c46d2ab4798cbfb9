// Seeds of the text target: UTF-8 texts with CJK, emoji and an embedded zero, the same texts as
// wide characters, and GUID texts in the forms the bridge writes and the ones it must refuse.
#include "SeedCorpus.h"

#include "bridge/converters/GuidConverters.h"
#include "bridge/objects/ValueObject.h"

#include <QList>
#include <QString>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    const char* const texts[] = {"Conference room", "\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4",
                                 "\xf0\x9f\x98\x80 smile", ("\xef\xbb\xbf" "bom")};
    for (const char* text : texts)
    {
        corpus.Add("fuzz_bridge_text", std::string_view(text));
        const QList<uint> wide = QString::fromUtf8(text).toUcs4();
        const auto* bytes = reinterpret_cast<const uint8_t*>(wide.constData());
        corpus.Add("fuzz_bridge_text", Bytes(bytes, bytes + wide.size() * sizeof(uint)));
    }
    corpus.Add("fuzz_bridge_text", std::string_view("ab\0cd", 5));
    QString guid = NewText();
    CPPTOOC_Guid(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, &guid);
    corpus.Add("fuzz_bridge_text", guid.toStdString());
    corpus.Add("fuzz_bridge_text", "{" + guid.toUpper().toStdString() + "}");
    corpus.Add("fuzz_bridge_text", std::string_view("1-2-3-0a-0c0d0e0f1011"));
    return corpus.Write();
}

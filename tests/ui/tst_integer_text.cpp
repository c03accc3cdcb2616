// The conversion of a time-out or speed text to a 32-bit integer.
#include "ui/IntegerText.h"

#include <QTest>

// integerFromText() gives an optional: leading blanks, then one sign or a dollar prefix for
// hexadecimal are taken, and everything after must be digits to the last character.
class IntegerText : public QObject {
    Q_OBJECT

  private slots:
    void conversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<qint32>("value");
        const auto ok = [](const char *name, const QString &text, qint32 value) {
            QTest::newRow(name) << text << true << value;
        };
        // The 0 only fills the column; conversion() does not compare the value when converts is
        // false.
        const auto bad = [](const char *name, const QString &text) {
            QTest::newRow(name) << text << false << 0;
        };
        ok("digits", QStringLiteral("9600"), 9600);
        ok("zero", QStringLiteral("0"), 0);
        ok("leading zeros", QStringLiteral("0007"), 7);
        ok("leading blanks", QStringLiteral("   42"), 42);
        ok("plus", QStringLiteral("+5"), 5);
        ok("minus", QStringLiteral("-5"), -5);
        ok("blanks before the sign", QStringLiteral("  -12"), -12);
        ok("minus zero", QStringLiteral("-0"), 0);
        // The two ends of the 32-bit range; 2147483648 and -2147483649, one step beyond each, are
        // among the rejected rows.
        ok("largest", QStringLiteral("2147483647"), 2147483647);
        ok("smallest", QStringLiteral("-2147483648"), std::numeric_limits<qint32>::min());
        // 1 * 4096 + 2 * 256 + 12 * 16 + 0 = 4800.
        ok("hex", QStringLiteral("$12C0"), 4800);
        ok("hex lower case", QStringLiteral("$ff"), 255);
        ok("hex mixed case", QStringLiteral("$aBc"), 0xABC);
        // Hexadecimal fills the 32 bits as a pattern, so eight F digits are -1 in two's complement
        // and $80000000 is the smallest value, where decimal 2147483648 is refused.
        ok("hex all ones is -1", QStringLiteral("$FFFFFFFF"), -1);
        ok("hex sign bit", QStringLiteral("$80000000"), std::numeric_limits<qint32>::min());
        // Nine digits pass because the leading zeros add nothing; $100000000 also has nine but
        // needs a 33rd bit.
        ok("hex leading zeros", QStringLiteral("$000000001"), 1);
        ok("hex after blanks", QStringLiteral("  $10"), 16);
        bad("empty", QString());
        bad("blanks only", QStringLiteral("   "));
        bad("trailing blank", QStringLiteral("9600 "));
        bad("blank inside", QStringLiteral("96 00"));
        bad("tab before", QStringLiteral("\t5"));
        bad("sign alone", QStringLiteral("-"));
        bad("two signs", QStringLiteral("+-5"));
        bad("blank after sign", QStringLiteral("- 5"));
        bad("above largest", QStringLiteral("2147483648"));
        bad("below smallest", QStringLiteral("-2147483649"));
        bad("far too long", QStringLiteral("99999999999999999999999"));
        bad("dollar alone", QStringLiteral("$"));
        bad("sign before dollar", QStringLiteral("-$1"));
        bad("plus before dollar", QStringLiteral("+$1"));
        bad("nine hex digits", QStringLiteral("$100000000"));
        bad("hex digit out of range", QStringLiteral("$1G"));
        // Letters whose code's low byte is a hexadecimal digit (U+0141, U+0131).
        bad("non-ASCII letter as hex digit", QStringLiteral("$Ł"));
        bad("dotless i as hex digit", QStringLiteral("$ı0"));
        // Characters outside ASCII must fail even where Unicode classes them as digits or maps
        // them to a Latin letter.
        bad("full-width hex digit", QStringLiteral("$Ａ"));
        bad("hex without dollar", QStringLiteral("FF"));
        bad("C hex prefix", QStringLiteral("0x10"));
        bad("decimal point", QStringLiteral("1.5"));
        bad("letters", QStringLiteral("Com2"));
        bad("non-ASCII digit", QStringLiteral("١٢"));
        bad("full-width digit", QStringLiteral("５"));
    }

    void conversion() {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(qint32, value);
        const std::optional<std::int32_t> result = integerFromText(text);
        QCOMPARE(result.has_value(), converts);
        // Reading an empty optional is undefined, so the value is compared only where one is
        // expected; on a mismatch the QCOMPARE above has already left the function.
        if (converts) {
            QCOMPARE(*result, value);
        }
    }
};

QTEST_GUILESS_MAIN(IntegerText)
#include "tst_integer_text.moc"

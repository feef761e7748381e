// Every field a user types a value into, on every page of the full sample project (the fields
// behind a chosen row and the frame table's label editor included), shows what it stores once it
// is left: a value typed in part (one digit of a PIN or an address), one below its range and one
// above it are typed, the field left with Tab, and what it then shows is compared with what it
// shows after the project is saved and opened again.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>

#include <map>

#include "../../typetext.h"
#include "support/qtestmain.h"
#include "sweep.h"

using namespace kvr::app;

namespace {

// The fields a user can type into on the page shown, with the widget that takes the keys (a spin
// box for its own edit).
struct TypedField {
    QLineEdit* Edit;
    QWidget* Keys;
};

std::vector<TypedField> TypedFields(QWidget* Window)
{
    std::vector<TypedField> out;
    for (QLineEdit* edit : Window->findChildren<QLineEdit*>()) {
        if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() ||
            qobject_cast<QComboBox*>(edit->parentWidget()) != nullptr)
            continue;
        auto* spin = qobject_cast<QAbstractSpinBox*>(edit->parentWidget());
        if (spin != nullptr && spin->isReadOnly())
            continue;
        out.push_back({edit, spin != nullptr ? static_cast<QWidget*>(spin) : edit});
    }
    return out;
}

// What is typed: the first digit alone into a field with an input mask, Value into any other.
QString Typed(const QLineEdit* Edit, const QString& Value) { return Edit->inputMask().isEmpty() ? Value : "7"; }

} // namespace

class StoredFieldsSweepTest : public QObject {
    Q_OBJECT

    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;

private slots:
    void initTestCase()
    {
        sweep.Open();
        form = sweep.Form;
    }
    void cleanupTestCase() { sweep.Close(); }

    void everyTypedFieldShowsWhatItStoresWhenLeft_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("below the range") << QString("-5");
        QTest::newRow("above the range") << QString("99999");
    }
    void everyTypedFieldShowsWhatItStoresWhenLeft()
    {
        QFETCH(QString, value);
        std::map<QString, QString> shown; // page and field -> the text shown once left
        QStringList faults;
        // A refusal that asks in a window of its own is answered as a user closes it.
        QTimer modals;
        connect(&modals, &QTimer::timeout, form, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        modals.start(200);
        test::ForEachPage(
            *form,
            [&](const QString& Page) {
                test::ChooseFirstRows(*form);
                test::OpenSlotLabelEditor(*form);
                for (const TypedField& field : TypedFields(form)) {
                    // A field an earlier one on the page took away (an editor closed by leaving).
                    if (!field.Edit->isVisible() || !field.Edit->isEnabled())
                        continue;
                    const QString key = Page + " | " + test::FieldPath(field.Edit);
                    field.Keys->setFocus();
                    field.Edit->selectAll();
                    kvr::test::TypeText(field.Keys, Typed(field.Edit, value));
                    QTest::keyClick(field.Keys, Qt::Key_Tab);
                    if (field.Edit->hasFocus())
                        field.Edit->clearFocus();
                    test::Settle(*form);
                    // As shown: a masked field's blanks included.
                    if (field.Edit->isVisible())
                        shown[key] = field.Edit->displayText();
                }
            },
            true);
        modals.stop();
        QVERIFY(shown.size() > 20);
        QVERIFY(form->FProject->Model()->SaveToDisk(sweep.File, true) != 0);
        QVERIFY(form->CloseProject());
        QVERIFY(form->FileCommands().OpenRecent(sweep.File));
        test::Settle(*form);

        std::map<QString, QString> unread = shown;
        test::ForEachPage(
            *form,
            [&](const QString& Page) {
                test::ChooseFirstRows(*form);
                test::OpenSlotLabelEditor(*form);
                for (const TypedField& field : TypedFields(form)) {
                    const auto it = shown.find(Page + " | " + test::FieldPath(field.Edit));
                    if (it == shown.end())
                        continue;
                    if (field.Edit->displayText() != it->second)
                        faults << it->first + ": showed \"" + it->second + "\" when left, reads \"" +
                                      field.Edit->displayText() + "\" when opened again";
                    unread.erase(it->first);
                }
            },
            true);
        for (const auto& [key, text] : unread)
            faults << key + ": not shown again";
        if (!faults.isEmpty())
            qWarning().noquote() << "Fields that show one value and store another:\n" + faults.join('\n');
        QCOMPARE(faults.size(), 0);
    }
};

KVR_QTEST_MAIN(StoredFieldsSweepTest)
#include "storedfields_sweep_qtest.moc"

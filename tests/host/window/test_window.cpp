// The window and dialogs under QT_QPA_PLATFORM=offscreen: texts, the log and counter on the
// window's thread, the login's attempts, the settings checks and the restore run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <thread>

#include "../host_test_support.h"
#include "handlers/gateway/connection.h"
#include "host/assembly/server_wiring.h"
#include "host/config_file.h"
#include "host/host_services_bridge.h"
#include "host/server_host.h"
#include "host/window/cyan_night.h"
#include "host/window/form_server000.h"
#include "host/window/form_server_config.h"
#include "host/window/form_server_login.h"
#include "host/window/form_server_restore.h"
#include "host/window/message_boxes.h"
#include "host/window/qt_translations.h"

using namespace livrexa::host;
using namespace livrexa::test;

namespace {

// The window with its host logic, a recording listener and a home of its own.
struct TWindowFixture {
  TWindowFixture() {
    tools.backupMinimumWait = std::chrono::milliseconds(0);
    TMessageBoxes::SetObserver([this](QWidget*, const QString& text) { messages << text; });
    window.endProcess = [this] { ++processEnded; };
    host = std::make_unique<TServerHost>(home.path(), settings, window, window, window.JvTimer1(), listener,
                                         clock, tools);
    window.Attach(host.get(), [this](const std::string& user, const std::string& password) {
      logins.push_back(user + "/" + password);
      if (loginFailure.size()) throw livrexa::LivrexaError(loginFailure);
      return answer;
    });
  }
  ~TWindowFixture() { TMessageBoxes::SetObserver(nullptr); }

  std::string MakeDatabase() {
    std::string db = home.text() + "Livrexa.FDB";
    WriteFileBytes(db, "x");
    return db;
  }

  TTempFolder home{"window"};
  THostSettings settings;
  TRecordingListener listener;
  TFixedClock clock;
  TBackupTools tools;
  TFormServer000 window;
  std::unique_ptr<TServerHost> host;
  QStringList messages;
  std::vector<std::string> logins;
  std::string answer = "1";
  std::string loginFailure;
  int processEnded = 0;
};

// Closes the next modal dialog once it is up, remembering its title.
void RejectNextModal(QString* title) {
  QTimer::singleShot(0, [title] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      *title = dialog->windowTitle();
      dialog->reject();
    }
  });
}

// A port the settings dialog accepts (1..9000) that nothing listens on now.
int FreeLoopbackPort() {
  static int next = 8100 + int(getpid() % 400);
  for (int tries = 0; tries < 800; ++tries) {
    int port = next++;
    if (next > 9000) next = 8100;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

// GET / with the server's credentials; empty when nothing listens on the port.
QString WelcomePage(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QString reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "GET / HTTP/1.1\r\nHost: x\r\nAuthorization: Basic VGl2ZWw6VGl2ZWwxOTY4\r\n\r\n";
    (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    ssize_t n;
    std::string bytes;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, size_t(n));
    reply = QString::fromStdString(bytes);
  }
  close(fd);
  return reply;
}

QStringList MemoLines(const QPlainTextEdit* memo) {
  QString text = memo->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

}  // namespace

// Pixels of an image area whose brightness is far from the area's most frequent colour: what is
// drawn on a button (an arrow, an icon) rather than its background.
int StandingOutPixels(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  int standing = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 80) ++standing;
  return standing;
}

class WindowTest : public QObject {
  Q_OBJECT
  bool translationsInstalled_ = false;

 private slots:
  // The server's own look and Qt's translations, as the window runs.
  void initTestCase() {
    translationsInstalled_ = InstallQtTranslations(*qApp);
    ApplyCyanNight(*qApp);
  }

  void qtDialogTextsInBrazilianPortuguese() {
    QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + "/qtbase_pt_BR.qm")) QSKIP("Qt's pt_BR translations are not installed");
    QVERIFY(translationsInstalled_);
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Cancelar"));
    QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QString("&Sim"));
    QFileDialog chooser(nullptr, "Banco de Dados", QDir::tempPath());
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = chooser.findChild<QLabel*>("lookInLabel");
    QVERIFY(lookIn);
    QVERIFY2(lookIn->text() != "Look in:", qPrintable(lookIn->text()));
    QCOMPARE(QLocale().name(), QString("pt_BR"));
  }

  void fileChooserButtonsShowTheirIcons() {
    QFileDialog chooser(nullptr, "Banco de Dados", QDir::tempPath());
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    for (const char* name : {"toParentButton", "newFolderButton", "listModeButton", "detailModeButton"}) {
      auto* button = chooser.findChild<QToolButton*>(name);
      QVERIFY2(button, name);
      QVERIFY2(!button->icon().isNull(), name);
      QImage picture = button->grab().toImage();
      QVERIFY2(StandingOutPixels(picture, picture.rect().adjusted(2, 2, -2, -2)) > 10, name);
    }
  }

  void spinBoxArrowsStandOutInTheDarkStyle() {
    TWindowFixture f;
    TFormServer_Config config(f.window);
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    for (QSpinBox* spin : {config.frPorta, config.frHoraBackup}) {
      spin->setValue((spin->minimum() + spin->maximum()) / 2);  // both arrows enabled
      QImage picture = spin->grab().toImage();
      QStyleOptionSpinBox option;
      option.initFrom(spin);
      option.frame = spin->hasFrame();
      option.buttonSymbols = spin->buttonSymbols();
      option.subControls = QStyle::SC_All;
      option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
      for (auto control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        QRect button = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, control, spin);
        QVERIFY(!button.isEmpty());
        QVERIFY2(StandingOutPixels(picture, button & picture.rect()) >= 4, qPrintable(spin->objectName()));
      }
    }
  }

  void mainWindowComponentsAndTexts() {
    TWindowFixture f;
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.0 - Porta 8022"));
    QCOMPARE(f.window.label1->text(), QString("Qtd. de acessos ao banco de dados"));
    QCOMPARE(f.window.botaoConfig->toolTip(), QString("Configuração"));
    QCOMPARE(f.window.frQtdAcessos->value(), 0);
    QVERIFY(f.window.frQtdAcessos->isReadOnly());
    QVERIFY(f.window.frQtdAcessos->minimum() < -1000000 && f.window.frQtdAcessos->maximum() > 1000000);
    QVERIFY(f.window.memo1->isReadOnly());
    QVERIFY(QFontInfo(f.window.memo1->font()).fixedPitch());
    QCOMPARE(f.window.statusPanel1->width(), 200);
    QCOMPARE(f.window.evTrayIcon1->toolTip(), QString("Servidor do Livrexa"));
    QVERIFY(!(f.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Window managers offer maximizing a window only when it can be resized.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    // The computer's name panel holds the whole text for a name of the system's full length.
    QFontMetrics panelFont(f.window.statusPanel2->font());
    QVERIFY(f.window.statusPanel2->width() >
            panelFont.horizontalAdvance("Nome desse computador: BIBLIOTECA-0001"));
    f.window.ShowStatusPanels("/", "Nome desse computador: UM-NOME-BEM-MAIS-LONGO-QUE-O-USUAL");
    QVERIFY(f.window.statusPanel2->width() >
            panelFont.horizontalAdvance("Nome desse computador: UM-NOME-BEM-MAIS-LONGO-QUE-O-USUAL"));
    QCOMPARE(f.window.evTrayIcon1->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
  }

  void firstStartShowsTheMessageThenTheSettings() {
    TWindowFixture f;
    QString dialogTitle;
    RejectNextModal(&dialogTitle);
    f.window.FormShow();
    QCOMPARE(
        f.messages,
        QStringList{"Banco de dados não localizado na pasta.\r\rInforme corretamente na tela a seguir  "});
    QCOMPARE(dialogTitle, QString("Configuração do Módulo Servidor"));
    QVERIFY(f.logins.empty());
    QCOMPARE(ReadConfig(f.home.path()).vPorta, 7022);
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.0 - Porta 8022"));
    QVERIFY(!f.window.JvTimer1().Enabled());
    QCOMPARE(f.window.statusPanel1->text(), QString::fromStdString(f.home.text()));
    QVERIFY(f.window.statusPanel2->text().startsWith("Nome desse computador: "));
  }

  void existingDatabaseStartsServingWithThePortInTheTitle() {
    TWindowFixture f;
    WriteConfig(f.home.path(), {f.MakeDatabase(), f.home.text(), "", 7345, 12});
    f.window.FormShow();
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.1 - Porta 7345"));
    QVERIFY(f.window.JvTimer1().Enabled());
    QCOMPARE(f.listener.activePort, 7345);
  }

  // A configured database that is not there: the settings open without the login, and saving a
  // database that exists starts serving.
  void missingDatabaseOpensTheSettingsAndSavingStartsServing() {
    TWindowFixture f;
    WriteConfig(f.home.path(), {f.home.text() + "sumiu.FDB", f.home.text() + "b1", "", 7345, 12});
    std::string db = f.MakeDatabase();
    QString dialogTitle;
    QTimer::singleShot(0, [&] {
      auto* config = qobject_cast<TFormServer_Config*>(QApplication::activeModalWidget());
      if (!config) return;
      dialogTitle = config->windowTitle();
      config->frArquivo->setText(QString::fromStdString(db));
      config->BotaoOKClick();
    });
    f.window.FormShow();
    QCOMPARE(dialogTitle, QString("Configuração do Módulo Servidor"));
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.logins.empty());
    QVERIFY(f.listener.active);
    QCOMPARE(f.listener.activePort, 7345);
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.1 - Porta 7345"));
    QVERIFY(f.window.JvTimer1().Enabled());
    QCOMPARE(QString::fromStdString(ReadConfig(f.home.path()).vLocalDB), QString::fromStdString(db));

    // With the database in place the settings button asks for the administrator again.
    QString next;
    RejectNextModal(&next);
    f.window.BotaoConfigClick();
    QCOMPARE(next, QString("Acesso somente ao adminstrador"));
    std::filesystem::remove(db);
    RejectNextModal(&next);
    f.window.BotaoConfigClick();
    QCOMPARE(next, QString("Configuração do Módulo Servidor"));
  }

  void listenerFailureIsReportedAndTitleKept() {
    TWindowFixture f;
    WriteConfig(f.home.path(), {f.MakeDatabase(), f.home.text(), "", 7345, 12});
    f.listener.busyPorts = {7345};
    f.window.FormShow();
    QCOMPARE(
        f.messages,
        QStringList{"Não foi possível abrir a porta 7345: A porta 7345 já está em uso por outro programa."});
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.0 - Porta 8022"));
    QVERIFY(!f.window.JvTimer1().Enabled());
  }

  void logAndCounterFromRequestThreadsArriveInOrderOnTheWindowThread() {
    TWindowFixture f;
    TUpdateChecker checker(f.settings, "", nullptr);
    THostServicesBridge services(f.settings, f.window, f.window, checker);
    std::thread request([&] {
      for (int i = 0; i < 50; ++i) {
        services.AddRequest();
        services.AppendLog("entrada " + std::to_string(i));
      }
      services.AppendLog("linha 1\rlinha 2");
    });
    request.join();
    QCOMPARE(f.window.frQtdAcessos->value(), 0);  // nothing applied off the window's thread
    QTRY_COMPARE(f.window.frQtdAcessos->value(), 50);
    QTRY_COMPARE(MemoLines(f.window.memo1).size(), 52);
    QStringList lines = MemoLines(f.window.memo1);
    for (int i = 0; i < 50; ++i) QCOMPARE(lines[i], QString("entrada %1").arg(i));
    QCOMPARE(lines[50], QString("linha 1"));
    QCOMPARE(lines[51], QString("linha 2"));
  }

  void doubleClickClearsTheLogOnly() {
    TWindowFixture f;
    f.window.show();
    f.window.AppendLogEntry("um");
    f.window.AppendLogEntry("dois");
    f.window.AddRequestCount();
    f.window.AddRequestCount();
    QTest::mouseDClick(f.window.memo1->viewport(), Qt::LeftButton);
    QCOMPARE(f.window.memo1->toPlainText(), QString());
    QCOMPARE(f.window.frQtdAcessos->value(), 2);
  }

  void trayClickRestoresAMinimizedWindow() {
    TWindowFixture f;
    f.window.showMinimized();
    QVERIFY(f.window.isMinimized());
    f.window.EvTrayIcon1Click();
    QVERIFY(!f.window.isMinimized());
    QVERIFY(f.window.isVisible());
  }

  void closingStopsTheListenerAndEndsTheProcess() {
    TWindowFixture f;
    WriteConfig(f.home.path(), {f.MakeDatabase(), f.home.text(), "", 7345, 12});
    f.window.show();
    f.window.FormShow();
    QVERIFY(f.listener.active);
    f.window.close();
    QVERIFY(!f.listener.active);
    QCOMPARE(f.processEnded, 1);
  }

  void loginBoxesTurnLettersUpperCase() {
    TWindowFixture f;
    TFormServer_Login login(f.window);
    QCOMPARE(login.windowTitle(), QString("Acesso somente ao adminstrador"));
    QCOMPARE(login.label3->text(), QString("Administrador"));
    QCOMPARE(login.label1->text(), QString("Senha"));
    QCOMPARE(login.botaoOK->toolTip(), QString("Valida o acesso ao administrador do sistema."));
    QCOMPARE(login.frSenha->echoMode(), QLineEdit::Password);
    QTest::keyClicks(login.frUsuario, "admin j");
    QTest::sendKeyEvent(QTest::Click, login.frUsuario, Qt::Key_unknown, QString("ç"), Qt::NoModifier);
    QTest::keyClick(login.frUsuario, Qt::Key_Left);
    QTest::keyClicks(login.frUsuario, "o");
    QCOMPARE(login.frUsuario->text(), QString("ADMIN JOÇ"));
    QTest::keyClicks(login.frSenha, "abcdefghijklmnopqrstuvwxyz");
    QCOMPARE(login.frSenha->text(), QString("ABCDEFGHIJKLMNOPQRST"));
    QCOMPARE(login.frSenha->displayText(), QString(20, '#'));
  }

  // Fixed sizes and no title-bar buttons, and each title fits in the title bar whole.
  void dialogsHaveNoTitleBarButtonsAFixedSizeAndRoomForTheTitle() {
    TWindowFixture f;
    TFormServer_Login login(f.window);
    TFormServer_Config config(f.window);
    TFormServer_Restore restore(f.window);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&login, &config, &restore}) {
      Qt::WindowFlags flags = dialog->windowFlags();
      QVERIFY(flags & Qt::CustomizeWindowHint);
      QVERIFY(flags & Qt::WindowTitleHint);
      QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
      QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
      QFont bold = dialog->font();
      bold.setBold(true);
      int title = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
      QVERIFY2(dialog->width() >= title + 120, qPrintable(dialog->windowTitle()));
    }
  }

  void loginAttemptsAndMessages_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("checks");
    QTest::newRow("empty user") << "   "
                                << "X"
                                << "1"
                                << ""
                                << "É necessário informar os dados de acesso do administrador do sistema."
                                << 0;
    QTest::newRow("empty password") << "ADMIN"
                                    << "  "
                                    << "1"
                                    << ""
                                    << "É necessário informar a senha de acesso." << 0;
    QTest::newRow("wrong password") << "ADMIN"
                                    << "X"
                                    << "ERRO"
                                    << ""
                                    << "Essas informações não são as do administrador do sistema." << 1;
    QTest::newRow("another user") << "JOSE"
                                  << "X"
                                  << "2"
                                  << ""
                                  << "Essas informações não são as do administrador do sistema." << 1;
    QTest::newRow("database failure") << "ADMIN"
                                      << "X"
                                      << "1"
                                      << "I/O error for file"
                                      << "I/O error for file" << 1;
  }
  void loginAttemptsAndMessages() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, answer);
    QFETCH(QString, failure);
    QFETCH(QString, message);
    QFETCH(int, checks);
    TWindowFixture f;
    f.answer = answer.toStdString();
    f.loginFailure = failure.toStdString();
    TFormServer_Login login(f.window);
    int configOpened = 0;
    login.openConfig = [&] { ++configOpened; };
    login.frUsuario->setText(user);
    login.frSenha->setText(password);
    login.BotaoOKClick();
    QCOMPARE(f.messages, QStringList{message});
    QCOMPARE(login.vTentativa, 1);
    QCOMPARE(login.focusWidget(), static_cast<QWidget*>(login.frUsuario));
    QCOMPARE(int(f.logins.size()), checks);
    if (checks) QCOMPARE(QString::fromStdString(f.logins[0]), user + "/" + password);
    QCOMPARE(configOpened, 0);
    QCOMPARE(login.result(), 0);
  }

  void thirdFailedAttemptClosesTheLogin() {
    TWindowFixture f;
    f.answer = "ERRO";
    TFormServer_Login login(f.window);
    login.show();
    login.frUsuario->setText("ADMIN");
    login.frSenha->setText("ERRADA");
    for (int i = 0; i < 3; ++i) login.BotaoOKClick();
    const QString wrong = "Essas informações não são as do administrador do sistema.";
    QCOMPARE(f.messages, (QStringList{wrong, wrong, wrong, "Terceira tentativa inválida. Acesso negado."}));
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Rejected));
    TFormServer_Login again(f.window);
    QCOMPARE(again.vTentativa, 0);
  }

  void administratorLoginOpensTheSettingsThenCloses() {
    TWindowFixture f;
    TFormServer_Login login(f.window);
    int configOpened = 0;
    login.openConfig = [&] { ++configOpened; };
    login.show();
    login.frUsuario->setText("ADMIN");
    login.frSenha->setText("SEGREDO");
    login.BotaoOKClick();
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(configOpened, 1);
    QCOMPARE(login.result(), int(QDialog::Accepted));
  }

  void settingsDialogChecks_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("folder1");
    QTest::addColumn<QString>("folder2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty database") << "  "
                                    << "/b1"
                                    << "/b2"
                                    << "O nome do banco de dados precisa ser informado."
                                    << "frArquivo";
    QTest::newRow("empty folder 1") << "/d.FDB"
                                    << " "
                                    << "/b2"
                                    << "A pasta de destino do backup precisa ser informada."
                                    << "frPastaBackup1";
    QTest::newRow("same folders with blanks") << "/d.FDB"
                                              << " /b1"
                                              << "/b1  "
                                              << "O nome das pastas de destino precisam ser diferentes."
                                              << "frPastaBackup2";
  }
  void settingsDialogChecks() {
    QFETCH(QString, database);
    QFETCH(QString, folder1);
    QFETCH(QString, folder2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TWindowFixture f;
    TFormServer_Config config(f.window);
    config.frArquivo->setText(database);
    config.frPastaBackup1->setText(folder1);
    config.frPastaBackup2->setText(folder2);
    config.BotaoOKClick();
    QCOMPARE(f.messages, QStringList{message});
    QCOMPARE(config.focusWidget()->objectName(), focus);
    QVERIFY(!std::filesystem::exists(f.home.path() / "Config1.ini"));
    QVERIFY(f.listener.calls.empty());
    QCOMPARE(config.frArquivo->text(), database);
  }

  void settingsDialogSavesInOrderAndRestartsOnTheNewPort() {
    TWindowFixture f;
    f.settings.Set({"/velho.FDB", "/b1", "/b2", 7022, 12});
    TFormServer_Config config(f.window);
    QCOMPARE(config.windowTitle(), QString("Configuração do Módulo Servidor"));
    QCOMPARE(config.frArquivo->text(), QString("/velho.FDB"));
    QCOMPARE(config.frPorta->value(), 7022);
    QCOMPARE(config.frHoraBackup->value(), 12);
    QCOMPARE(config.frPastaBackup2->text(), QString("/b2"));
    QCOMPARE(config.frPorta->maximum(), 9000);
    QCOMPARE(config.frPorta->minimum(), 1);
    QCOMPARE(config.frHoraBackup->maximum(), 23);
    QCOMPARE(config.botaoOK->toolTip(), QString("Grava informações no banco de dados."));
    QCOMPARE(config.botaoRestore->toolTip(), QString("Restaura Backup"));
    QCOMPARE(config.fileChooserFolder, QString::fromStdString(f.home.text()));
    config.frArquivo->setText(" /novo.FDB");
    config.frPorta->setValue(7400);
    config.frHoraBackup->setValue(3);
    config.frPastaBackup1->setText("/c1 ");
    config.frPastaBackup2->setText("");
    config.BotaoOKClick();
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(
        QString::fromStdString(ReadFileBytes(f.home.path() / "Config1.ini")),
        QString("[INDICE]\r\nLocalLivrexaDB= /novo.FDB\r\nPorta=7400\r\nHoraBackup=3\r\nPastaBackup1=/c1 \r\n"
                "PastaBackup2=\r\n"));
    TServerSettings memory = f.settings.Get();
    QCOMPARE(QString::fromStdString(memory.vLocalDB), QString(" /novo.FDB"));
    QCOMPARE(memory.vPorta, 7400);
    QCOMPARE(f.listener.activePort, 7400);
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.1 - Porta 7400"));
    QVERIFY(f.window.JvTimer1().Enabled());
    QCOMPARE(config.result(), int(QDialog::Accepted));
  }

  void restoreButtonOpensTheRestoreAndClosesTheSettingsUnsaved() {
    TWindowFixture f;
    f.settings.Set({"/velho.FDB", "/b1", "/b2", 7022, 12});
    TFormServer_Config config(f.window);
    config.show();
    config.frPorta->setValue(7500);
    QString restoreTitle;
    config.openRestore = [&] {
      TFormServer_Restore restore(f.window);
      restoreTitle = restore.windowTitle();
    };
    config.BotaoRestoreClick();
    QCOMPARE(restoreTitle, QString("Restaura cópia de segurança"));
    QVERIFY(!config.isVisible());
    QCOMPARE(f.settings.Get().vPorta, 7022);
    QVERIFY(!std::filesystem::exists(f.home.path() / "Config1.ini"));
  }

  void restoreDialogNoticeAndEmptyName() {
    TWindowFixture f;
    TFormServer_Restore restore(f.window);
    QStringList expected{"Leia com atenção",
                         "",
                         "Ao restaurar um backup, o banco de dados irá retornar ao ponto exato",
                         "em que estava no dia em que o backup foi gerado.",
                         "",
                         "Com isso todos os dados incluídos, alterados ou excluídos",
                         "após a geração do backup serão perdidos.",
                         "",
                         "Tenha certeza de estar restaurando um backup mais recente.",
                         "Por padrão o nome de um backup segue o seguinte exemplo:",
                         "",
                         "BackupLX-2022-05-31.FBK",
                         "onde 2022 é o ano, 05 o mês e 31 o dia em que o backup foi criado."};
    QCOMPARE(restore.NoticeLines(), expected);
    QVERIFY(restore.memo1->isReadOnly());
    QCOMPARE(restore.memo1->alignment(), Qt::AlignCenter);
    QCOMPARE(restore.botaoOK->toolTip(), QString("Restaura o backup informado."));
    QCOMPARE(restore.fileChooserFolder, QString::fromStdString(f.home.text() + "Backup"));
    restore.frArquivo->setText("   ");
    restore.BotaoOKClick();
    QCOMPARE(f.messages, QStringList{"O nome do arquivo de backup a ser restaurado precisa ser informado."});
    QCOMPARE(restore.focusWidget(), static_cast<QWidget*>(restore.frArquivo));
    QVERIFY(f.listener.calls.empty());
  }

  void restoreRunStopsAndRestartsTheListener() {
    TWindowFixture f;
    std::string db = f.MakeDatabase();
    f.settings.Set({db, "/b1", "", 7600, 12});
    // gbak stand-in that creates the database file it is asked to restore into
    std::filesystem::path gbak = f.home.path() / "fake-gbak";
    WriteFileBytes(gbak, "#!/bin/sh\nfor last; do :; done\necho restaurado > \"$last\"\n");
    std::filesystem::permissions(gbak, std::filesystem::perms::owner_all);
    f.host->Backup().Tools().gbakProgram = gbak.string();
    f.clock.Set(2024, 6, 1, 10, 0, 0);
    TFormServer_Restore restore(f.window);
    restore.show();
    restore.frArquivo->setText(QString::fromStdString(f.home.text() + "BackupLX-2024-05-31.FBK"));
    restore.BotaoOKClick();
    QVERIFY(restore.Running());
    QCOMPARE(f.listener.calls, (std::vector<std::string>{"off"}));
    restore.reject();
    QVERIFY(restore.isVisible());  // Escape does not close a running restore
    QTRY_VERIFY_WITH_TIMEOUT(!restore.Running(), 20000);
    QStringList notice = restore.NoticeLines();
    QCOMPARE(notice.mid(13), (QStringList{"*** Início do Restore ***", "Iniciou em: 10:00:00", " ", "",
                                          "Terminou em: 10:00:00", "Tempo decorrido: 00:00:00"}));
    QCOMPARE(f.listener.calls, (std::vector<std::string>{"off", "on 7600"}));
    QCOMPARE(restore.result(), int(QDialog::Accepted));
    QStringList log = MemoLines(f.window.memo1);
    QCOMPARE(log.last(), QString::fromStdString("Arquivo " + f.home.text() +
                                                "BackupLX-2024-05-31.FBK restaurado com sucesso."));
    QCOMPARE(QString::fromStdString(ReadFileBytes(f.home.path() / "Livrexa.old")), QString("x"));
    QCOMPARE(QString::fromStdString(ReadFileBytes(db)), QString("restaurado\n"));
    QVERIFY(f.messages.isEmpty());
  }

  // With the database on a Firebird server the dialog restores nothing: it says why, gbak never
  // runs, the listener keeps serving and the dialog stays open.
  void restoreOfADatabaseOnAServerIsRefused() {
    TWindowFixture f;
    const std::string database = "escola-srv/3050:/dados/livrexa.fdb";
    f.settings.Set({database, "/b1", "", 7600, 12});
    std::filesystem::path ran = f.home.path() / "gbak-ran";
    std::filesystem::path gbak = f.home.path() / "fake-gbak";
    WriteFileBytes(gbak, "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    std::filesystem::permissions(gbak, std::filesystem::perms::owner_all);
    f.host->Backup().Tools().gbakProgram = gbak.string();
    TFormServer_Restore restore(f.window);
    restore.show();
    restore.frArquivo->setText(QString::fromStdString(f.home.text() + "BackupLX-2024-05-31.FBK"));
    restore.BotaoOKClick();
    QVERIFY(!restore.Running());
    QCOMPARE(f.messages, QStringList{ToQt(std::string(kRestoreOnServer) + database)});
    QVERIFY(f.messages.front().startsWith("O banco de dados fica num servidor Firebird"));
    QCOMPARE(restore.NoticeLines().size(), 13);  // no "Início do Restore"
    QVERIFY(f.listener.calls.empty());
    QVERIFY(restore.isVisible());
    QTest::qWait(100);
    QVERIFY(!std::filesystem::exists(ran));
  }

  // gbak fails: the database stays, gbak's words are in the log and in a message box, and the
  // listener serves again.
  void failedRestoreKeepsTheDatabaseAndSaysWhy() {
    TWindowFixture f;
    std::string db = f.MakeDatabase();
    f.settings.Set({db, "/b1", "", 7600, 12});
    std::filesystem::path gbak = f.home.path() / "fake-gbak";
    WriteFileBytes(gbak,
                   "#!/bin/sh\nfor last; do :; done\necho metade > \"$last\"\n"
                   "echo 'gbak: ERROR:cannot open backup file' >&2\n"
                   "echo 'gbak:Exiting before completion due to errors' >&2\nexit 1\n");
    std::filesystem::permissions(gbak, std::filesystem::perms::owner_all);
    f.host->Backup().Tools().gbakProgram = gbak.string();
    f.clock.Set(2024, 6, 1, 10, 0, 0);
    TFormServer_Restore restore(f.window);
    restore.show();
    restore.frArquivo->setText(QString::fromStdString(f.home.text() + "BackupLX-errado.FBK"));
    restore.BotaoOKClick();
    QTRY_VERIFY_WITH_TIMEOUT(!restore.Running(), 20000);
    QCOMPARE(f.messages, QStringList{"O backup não foi restaurado.\r\rgbak: ERROR:cannot open backup file\r"
                                     "gbak:Exiting before completion due to errors"});
    QCOMPARE(MemoLines(f.window.memo1),
             (QStringList{"Erro no restore - 01/06/2024 10:00:00", "gbak: ERROR:cannot open backup file",
                          "gbak:Exiting before completion due to errors", "*** Erro no restore ***"}));
    QCOMPARE(QString::fromStdString(ReadFileBytes(db)), QString("x"));
    QVERIFY(!std::filesystem::exists(f.home.path() / "Livrexa.old"));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.home.path()), {}), 2);  // db and gbak
    QCOMPARE(f.listener.calls, (std::vector<std::string>{"off", "on 7600"}));
    QCOMPARE(restore.result(), int(QDialog::Accepted));
  }

  void settingsWithAPortInUseStayOpenAndChangeNothing() {
    TWindowFixture f;
    std::string db = f.MakeDatabase();
    WriteConfig(f.home.path(), {db, f.home.text() + "b1", "", 7345, 12});
    f.window.FormShow();
    std::string before = ReadFileBytes(f.home.path() / "Config1.ini");
    f.listener.busyPorts = {7346};
    TFormServer_Config config(f.window);
    config.show();
    config.frPorta->setValue(7346);
    config.frHoraBackup->setValue(3);
    config.BotaoOKClick();
    QCOMPARE(
        f.messages,
        QStringList{"Não foi possível abrir a porta 7346: A porta 7346 já está em uso por outro programa."});
    QVERIFY(config.isVisible());
    QCOMPARE(config.frPorta->value(), 7346);
    QCOMPARE(QString::fromStdString(ReadFileBytes(f.home.path() / "Config1.ini")),
             QString::fromStdString(before));
    QCOMPARE(f.settings.Get().vHoraBackup, 12);
    QCOMPARE(f.listener.activePort, 7345);
    QCOMPARE(f.window.windowTitle(), QString("Servidor do Banco de Dados do Livrexa 1.1 - Porta 7345"));
  }

  // The login through a real handler module on the demo database (administrator "ADMIN").
  void loginChecksRunOnAHandlerModuleAndCountAsRequests() {
    const char* source = std::getenv("LIVREXA_SOURCE_DIR");
    std::filesystem::path root = source ? source : std::filesystem::path(__FILE__).parent_path() / "../../..";
    TWindowFixture f;
    std::string command = "bash '" + (root / "scripts" / "create-db.sh").string() +
                          "' --demo --firebird-dir '" + f.home.text() + ".firebird' '" + f.home.text() +
                          "Livrexa.FDB' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) QSKIP("create-db.sh could not create the demo database");
    THostOptions options;
    options.home = f.home.path();
    THostWiring wiring = ServerWiring(options);
    TUpdateChecker checker(f.settings, "", nullptr);
    THostServicesBridge services(f.settings, f.window, f.window, checker);
    std::unique_ptr<TListenerControl> listener = wiring.makeListener(services);
    f.window.Attach(f.host.get(), [&](const std::string& user, const std::string& password) {
      return wiring.validaLogin(services, user, password);
    });
    f.settings.Set({f.home.text() + "Livrexa.FDB", "", "", 7022, 12});

    struct Case {
      QString user, password, message;
      bool opensSettings;
    };
    const Case cases[] = {
        {"ADMIN", "ADMIN", "", true},
        {"admin", "admin", "Essas informações não são as do administrador do sistema.", false},
        {"ADMIN", "Admin", "Essas informações não são as do administrador do sistema.", false},
    };
    int expectedCount = 0;
    for (const Case& c : cases) {
      f.messages.clear();
      TFormServer_Login login(f.window);
      int opened = 0;
      login.openConfig = [&] { ++opened; };
      login.frUsuario->setText(c.user);
      login.frSenha->setText(c.password);
      login.BotaoOKClick();
      ++expectedCount;
      QTRY_COMPARE(f.window.frQtdAcessos->value(), expectedCount);
      QCOMPARE(f.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
      QCOMPARE(opened, c.opensSettings ? 1 : 0);
    }

    f.settings.Set({f.home.text() + "sem-banco.FDB", "", "", 7022, 12});
    f.messages.clear();
    TFormServer_Login login(f.window);
    login.frUsuario->setText("ADMIN");
    login.frSenha->setText("ADMIN");
    login.BotaoOKClick();
    ++expectedCount;
    QTRY_COMPARE(f.window.frQtdAcessos->value(), expectedCount);
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0] != "Essas informações não são as do administrador do sistema.");
    QCOMPARE(login.vTentativa, 1);

    // Saving the settings with a new port: the real listener answers there, the old port is closed.
    TServerHost serving(f.home.path(), f.settings, f.window, f.window, f.window.JvTimer1(), *listener,
                        f.clock, f.tools);
    f.window.Attach(&serving, nullptr);
    int firstPort = FreeLoopbackPort(), secondPort = FreeLoopbackPort(), busyPort = FreeLoopbackPort();
    f.settings.Set({f.home.text() + "Livrexa.FDB", "", "", firstPort, 12});
    QVERIFY(f.window.BotaoOKClick());
    QVERIFY(WelcomePage(firstPort).contains("200 OK"));

    // Another program holds a port: saving it keeps the server on its port, file and title.
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(uint16_t(busyPort));
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    QVERIFY(bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && listen(blocker, 4) == 0);
    f.messages.clear();
    {
      TFormServer_Config busy(f.window);
      busy.frPorta->setValue(busyPort);
      busy.frPastaBackup1->setText(QString::fromStdString(f.home.text() + "Backup"));
      busy.BotaoOKClick();
    }
    close(blocker);
    QCOMPARE(f.messages,
             QStringList{QString("Não foi possível abrir a porta %1: A porta %1 já está em uso por "
                                 "outro programa.")
                             .arg(busyPort)});
    QVERIFY(!std::filesystem::exists(f.home.path() / "Config1.ini"));
    QCOMPARE(f.window.windowTitle(),
             QString("Servidor do Banco de Dados do Livrexa 1.1 - Porta %1").arg(firstPort));
    QVERIFY(WelcomePage(firstPort).contains("200 OK"));

    TFormServer_Config config(f.window);
    config.frPorta->setValue(secondPort);
    config.frPastaBackup1->setText(QString::fromStdString(f.home.text() + "Backup"));
    config.BotaoOKClick();
    QCOMPARE(ReadConfig(f.home.path()).vPorta, secondPort);
    QCOMPARE(f.window.windowTitle(),
             QString("Servidor do Banco de Dados do Livrexa 1.1 - Porta %1").arg(secondPort));
    QVERIFY(WelcomePage(secondPort).contains("Server Status - Online"));
    QCOMPARE(WelcomePage(firstPort), QString());
    serving.Shutdown();

    livrexa::SetHost(nullptr);
    // The engine lets go of the database and lock files before the home is removed.
    livrexa::TFbPool::Shared().Clear();
  }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"

/*
 * Implements the windowless view: titles, panels and log entries go to out_, and messages go to
 * err_, one flattened line each. AppendLogEntry tracks write failures so that a warning about them
 * is printed once per failing spell.
 */
#include "host/console_view.h"

#include <cerrno>
#include <cstring>

namespace livrexa::host {

std::string SingleLine(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

bool TConsoleView::Line(std::FILE* stream, const std::string& text) {
  const std::string line = SingleLine(text) + "\n";
  const bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
  const bool flushed = std::fflush(stream) == 0;
  if (written && flushed) return true;
  // Clears the sticky error flag, so the next entry is tried anew instead of failing at once.
  std::clearerr(stream);
  return false;
}

void TConsoleView::ShowStatusPanels(const std::string& panel1, const std::string& panel2) {
  Line(out_, panel1);
  Line(out_, panel2);
}

void TConsoleView::ShowTitle(const std::string& title) {
  Line(out_, title);
}

void TConsoleView::ShowMessage(const std::string& text) {
  Line(err_, text);
}

void TConsoleView::OpenSettings() {
  settingsAsked_ = true;
  Line(err_, "Sem janela não há tela de configuração: corrija " + configPath_ +
                 " (seção [INDICE]: LocalLivrexaDB com o caminho do banco de dados, Porta, HoraBackup,"
                 " PastaBackup1 e PastaBackup2) e inicie o servidor de novo.");
}

void TConsoleView::AppendLogEntry(const std::string& entry) {
  const int saved = errno;
  // errno is cleared so only this write's failure is named, and the caller's value is put back at
  // the end. The exchange warns only on the first failure since the last success.
  errno = 0;
  if (Line(out_, entry)) {
    logFailing_ = false;
    return;
  }
  const std::string reason = errno != 0 ? std::strerror(errno) : "erro de escrita";
  if (!logFailing_.exchange(true))
    Line(err_, "*** O log não pôde ser escrito na saída padrão (" + reason +
                   "); o servidor continua atendendo. Este aviso não se repete enquanto a falha durar.");
  errno = saved;
}

}  // namespace livrexa::host

/*
 * Formats record numbers as six zero-padded digits and runs one record's soft delete, passing the
 * date, user and number as p00..p02, then commits. The conditioned variant turns a lock conflict
 * into the caller's busy message.
 */
#include "handlers/tdm_operations.h"

#include <cstdio>

#include "handlers/gateway/errors.h"

namespace livrexa {

std::string SixDigits(int64_t number) {
  char buffer[32];
  // The sign stands before the six digits, as in "-000042".
  if (number < 0) {
    // Negating through uint64_t keeps the most negative int64_t in range; for example, -42 becomes
    // "-000042".
    std::snprintf(buffer, sizeof buffer, "-%06llu",
                  static_cast<unsigned long long>(0 - static_cast<uint64_t>(number)));
  } else {
    std::snprintf(buffer, sizeof buffer, "%06lld", static_cast<long long>(number));
  }
  return buffer;
}

int64_t RunSoftDelete(TDM& dm, std::initializer_list<std::string_view> sql, int Numero, int NumUsuario) {
  TTransaction transaction(dm.Database1);
  TFbQuery& query = dm.Query1;
  query.SetSql(sql);
  query.ParamByName("p00").SetAsDateTime(Date());
  query.ParamByName("p01").SetAsInteger(NumUsuario);
  query.ParamByName("p02").SetAsInteger(Numero);
  query.ExecSQL();
  // Read before the commit; the count is what the caller returns.
  const int64_t rows = query.RowsAffected();
  transaction.Commit();
  query.Close();
  return rows;
}

int64_t RunConditionedSoftDelete(TDM& dm, std::initializer_list<std::string_view> sql, int Numero,
                                 int NumUsuario, const std::string& busyMessage) {
  try {
    return RunSoftDelete(dm, sql, Numero, NumUsuario);
  } catch (const TFbError& e) {
    // Only a lock conflict is reworded; any other engine error passes on unchanged.
    if (e.Conflict()) throw LivrexaError(busyMessage);
    throw;
  }
}

}  // namespace livrexa

// Modules dst_lib, rft_mkl and dst_mkl_lib under their exported names.
//
// The plan lists are the modules' own; a caller of another language reaches
// each through the address of its head, <module>_mp_ll_init_sizes_, and
// passes that (or a node address the list routines gave back) to the list
// routines.  The plan records stay opaque outside C++.
#include <algorithm>
#include <cstring>
#include <string>

#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/transforms/dst_mkl_lib.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace {

namespace dl = symtoep::dst_lib;
namespace rm = symtoep::rft_mkl;
namespace dm = symtoep::dst_mkl_lib;
using namespace symtoep::c_api;
using std::int32_t;

// dst_type into a text of the caller's length, as a Fortran assignment
// would: cut, or padded with blanks.
void type_into(text_out_arg::storage text) {
  // The name is held in a local string because both the length test and the copy need the same
  // object alive. The text storage is taken by value, yet its data pointer leads to the caller's
  // characters, so the writes below reach them.
  const std::string type = dl::dst_type();
  // The smaller length bounds the copy on both sides and keeps the unsigned difference text.size -
  // n from wrapping. With a 4-character name, a text of 10 gets 4 characters and 6 blanks, while a
  // text of 3 gets the first 3 characters and no blanks.
  const std::size_t n = std::min(text.size, type.size());
  std::memcpy(text.data, type.data(), n);
  // No terminating NUL is added, so a C caller must go by the descriptor's length and not use
  // strlen.
  std::memset(text.data + n, ' ', text.size - n);
}

}  // namespace

extern "C" {

// Each symbol holds the address of a head, so callers pass its value, not the symbol's own
// address. A namespace-scope const has internal linkage in C++ unless declared extern earlier, so
// these names are exported only while an included header declares them.
dst_node* const dst_lib_mp_ll_init_sizes_ = &dl::ll_init_sizes;
rft_node* const rft_mkl_mp_ll_init_sizes_ = &rm::ll_init_sizes;
dst_mkl_node* const dst_mkl_lib_mp_ll_init_sizes_ = &dm::ll_init_sizes;

// ---- dst_lib

void dst_lib_mp_dst_(const CFI_cdesc_t* x) { call(__func__, &dl::dst, dvec_out(x, "x")); }
// Inside an extern "C" function __func__ is the exported name itself, so the call has to stay in
// the entry's own body; moved into a shared helper it would pass the helper's name.
int32_t dst_lib_mp_init_dst_(const int32_t* n) {
  return call(__func__, &dl::init_dst, in(n, "n"));
}
// The const covers only the descriptor: the elements go on as a writable vector, so the caller's
// array is changed.
void dst_lib_mp_apply_dst_(const CFI_cdesc_t* x) {
  call(__func__, &dl::apply_dst, dvec_out(x, "x"));
}
void dst_lib_mp_dst_finalize_(void) { call(__func__, &dl::dst_finalize); }
// Goes through type_into because dst_type yields a std::string, which a C caller cannot receive.
void dst_lib_mp_dst_type_(const CFI_cdesc_t* text) {
  call(__func__, &type_into, text_out(text, "text"));
}
double dst_lib_mp_dst_time_(void) { return call(__func__, &dl::dst_time); }
void dst_lib_mp_dftierrormanager_(const int32_t* status) {
  call(__func__, &dl::dftierrormanager, in(status, "status"));
}
int32_t dst_lib_mp_ll_dst_add_n_dst_(dst_node* list, const int32_t* n) {
  return call(__func__, &dl::ll_dst_add_n_dst, record(list, "list"), in(n, "n"));
}
// The node comes back through the first argument, unlike the rft_mkl lookup, which returns it as
// the function result.
void dst_lib_mp_ll_dst_get_n_node_(dst_node** node, const dst_node* list, const int32_t* n) {
  call(__func__, &dl::ll_dst_get_n_node, out(node, "node"), record(list, "list"), in(n, "n"));
}
int32_t dst_lib_mp_ll_dst_exists_n_(const dst_node* list, const int32_t* n) {
  return call(__func__, &dl::ll_dst_exists_n, record(list, "list"), in(n, "n"));
}
int32_t dst_lib_mp_ll_dst_length_(const dst_node* list) {
  return call(__func__, &dl::ll_dst_length, record(list, "list"));
}
int32_t dst_lib_mp_ll_dst_remove_node_(dst_node* list, const int32_t* k) {
  return call(__func__, &dl::ll_dst_remove_node, record(list, "list"), in(k, "k"));
}
// Works on the list it is given, whereas dst_finalize takes no argument.
int32_t dst_lib_mp_ll_dst_finalize_(dst_node* list) {
  return call(__func__, &dl::ll_dst_finalize, record(list, "list"));
}

// ---- rft_mkl

void rft_mkl_mp_rft_(const CFI_cdesc_t* x) { call(__func__, &rm::rft, dvec_out(x, "x")); }
void rft_mkl_mp_irft_(const CFI_cdesc_t* x) { call(__func__, &rm::irft, dvec_out(x, "x")); }
// forward must point to a full 32-bit integer; the address of a one-byte C bool would be read past
// its end.
void rft_mkl_mp_apply_rft_(const CFI_cdesc_t* x, const int32_t* forward) {
  call(__func__, &rm::apply_rft, dvec_out(x, "x"), in(forward, "forward"));
}
int32_t rft_mkl_mp_init_rft_(const int32_t* n) {
  return call(__func__, &rm::init_rft, in(n, "n"));
}
void rft_mkl_mp_rft_finalize_(void) { call(__func__, &rm::rft_finalize); }
void rft_mkl_mp_dftierrormanager_(const int32_t* status) {
  call(__func__, &rm::dftierrormanager, in(status, "status"));
}
int32_t rft_mkl_mp_ll_rft_add_n_rft_(rft_node* list, const int32_t* n) {
  return call(__func__, &rm::ll_rft_add_n_rft, record(list, "list"), in(n, "n"));
}
int32_t rft_mkl_mp_ll_rft_exists_n_(const rft_node* list, const int32_t* n) {
  return call(__func__, &rm::ll_rft_exists_n, record(list, "list"), in(n, "n"));
}
rft_node* rft_mkl_mp_ll_rft_get_n_node_(const rft_node* list, const int32_t* n) {
  return call(__func__, &rm::ll_rft_get_n_node, record(list, "list"), in(n, "n"));
}
int32_t rft_mkl_mp_ll_rft_length_(const rft_node* list) {
  return call(__func__, &rm::ll_rft_length, record(list, "list"));
}
int32_t rft_mkl_mp_ll_rft_remove_node_(rft_node* list, const int32_t* k) {
  return call(__func__, &rm::ll_rft_remove_node, record(list, "list"), in(k, "k"));
}
int32_t rft_mkl_mp_ll_rft_finalize_(rft_node* list) {
  return call(__func__, &rm::ll_rft_finalize, record(list, "list"));
}

// ---- dst_mkl_lib

void dst_mkl_lib_mp_dst_(const CFI_cdesc_t* x) { call(__func__, &dm::dst, dvec_out(x, "x")); }
int32_t dst_mkl_lib_mp_init_dst_(const int32_t* n) {
  return call(__func__, &dm::init_dst, in(n, "n"));
}
void dst_mkl_lib_mp_apply_dst_(const CFI_cdesc_t* x) {
  call(__func__, &dm::apply_dst, dvec_out(x, "x"));
}
void dst_mkl_lib_mp_dst_mkl_finalize_(void) { call(__func__, &dm::dst_mkl_finalize); }
void dst_mkl_lib_mp_dftierrormanager_(const int32_t* status) {
  call(__func__, &dm::dftierrormanager, in(status, "status"));
}
// dst_mkl_node and dst_node are distinct types, so C++ rejects a list of the wrong module; a
// caller passing raw addresses gets no such check.
int32_t dst_mkl_lib_mp_ll_dst_add_n_dst_(dst_mkl_node* list, const int32_t* n) {
  return call(__func__, &dm::ll_dst_add_n_dst, record(list, "list"), in(n, "n"));
}
void dst_mkl_lib_mp_ll_dst_get_n_node_(dst_mkl_node** node, const dst_mkl_node* list,
                                       const int32_t* n) {
  call(__func__, &dm::ll_dst_get_n_node, out(node, "node"), record(list, "list"), in(n, "n"));
}
int32_t dst_mkl_lib_mp_ll_dst_exists_n_(const dst_mkl_node* list, const int32_t* n) {
  return call(__func__, &dm::ll_dst_exists_n, record(list, "list"), in(n, "n"));
}
int32_t dst_mkl_lib_mp_ll_dst_length_(const dst_mkl_node* list) {
  return call(__func__, &dm::ll_dst_length, record(list, "list"));
}
int32_t dst_mkl_lib_mp_ll_dst_remove_node_(dst_mkl_node* list, const int32_t* k) {
  return call(__func__, &dm::ll_dst_remove_node, record(list, "list"), in(k, "k"));
}
// The list to finalize is named by the caller here, while dst_mkl_finalize takes none.
int32_t dst_mkl_lib_mp_ll_dst_finalize_(dst_mkl_node* list) {
  return call(__func__, &dm::ll_dst_finalize, record(list, "list"));
}

}  // extern "C"

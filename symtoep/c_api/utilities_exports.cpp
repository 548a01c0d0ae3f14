// Modules m_mrgrnk, cl_args and ioutils under their exported names.  Names
// of options and variables are texts (a Fortran character(len=*), a rank-0
// descriptor of CFI_type_char from C): their length is the descriptor's.
#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/utilities/cl_args.hpp"
#include "symtoep/utilities/ioutils.hpp"
#include "symtoep/utilities/m_mrgrnk.hpp"

namespace {

namespace mr = symtoep::m_mrgrnk;
namespace cl = symtoep::cl_args;
using namespace symtoep::c_api;
using std::int32_t;

}  // namespace

extern "C" {

void m_mrgrnk_mp_d_mrgrnk_(const CFI_cdesc_t* values, const CFI_cdesc_t* ranks) {
  call(__func__, &mr::d_mrgrnk, dvec_in(values, "values"), ivec_out(ranks, "ranks"));
}
void m_mrgrnk_mp_r_mrgrnk_(const CFI_cdesc_t* values, const CFI_cdesc_t* ranks) {
  call(__func__, &mr::r_mrgrnk, svec_in(values, "values"), ivec_out(ranks, "ranks"));
}
void m_mrgrnk_mp_i_mrgrnk_(const CFI_cdesc_t* values, const CFI_cdesc_t* ranks) {
  call(__func__, &mr::i_mrgrnk, ivec_in(values, "values"), ivec_out(ranks, "ranks"));
}

int32_t cl_args_mp_cl_get_char_(const CFI_cdesc_t* name, char* value) {
  return call(__func__, &cl::cl_get_char, text_in(name, "name"), out(value, "value"));
}
int32_t cl_args_mp_cl_get_real_(const CFI_cdesc_t* name, double* value) {
  return call(__func__, &cl::cl_get_real, text_in(name, "name"), out(value, "value"));
}
int32_t cl_args_mp_cl_get_int_(const CFI_cdesc_t* name, int32_t* value) {
  return call(__func__, &cl::cl_get_int, text_in(name, "name"), out(value, "value"));
}

int32_t ioutils_mp_read_nat_env_var_(const CFI_cdesc_t* name) {
  return call(__func__, &symtoep::ioutils::read_nat_env_var, text_in(name, "name"));
}

}  // extern "C"

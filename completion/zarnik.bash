# Bash completion for zarnik, dump2rom and zarnik-asm. Installed as
# share/bash-completion/completions/zarnik and .../dump2rom, where
# bash-completion loads it on the first Tab after either name. It needs
# nothing from bash-completion itself, so it can be sourced alone.

# The options of each program, as their --help lists them.
_zarnik_options="-e -f -l --labels --lang --json --color --color=always --color=auto --color=never --atlas --source --notes -h --help --version"
_dump2rom_options="-h --help --version"
_zarnik_asm_options="-h --help --version -o"

# Files (and folders to walk into) in COMPREPLY, one name per word even
# with blanks in it.
_zarnik_files() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
  compopt -o filenames 2>/dev/null
}

_zarnik_folders() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$1"))
  compopt -o filenames 2>/dev/null
}

_zarnik() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    -e) return 0 ;;  # a command line of the monitor: nothing to offer
    -f | --notes) _zarnik_files "$cur"; return 0 ;;
    --atlas|--source) _zarnik_folders "$cur"; return 0 ;;
    --lang) COMPREPLY=($(compgen -W "en fr" -- "$cur")); return 0 ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$_zarnik_options" -- "$cur"))
  else
    # The image or its folder.
    _zarnik_files "$cur"
  fi
  return 0
}

_dump2rom() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $cur == -* && $COMP_CWORD == 1 ]]; then
    COMPREPLY=($(compgen -W "$_dump2rom_options" -- "$cur"))
  else
    _zarnik_files "$cur"
  fi
  return 0
}

# zarnik-asm SOURCE -o IMAGE: options, else files and folders.
_zarnik_asm() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$_zarnik_asm_options" -- "$cur"))
  else
    _zarnik_files "$cur"
  fi
  return 0
}

complete -F _zarnik zarnik
complete -F _dump2rom dump2rom
complete -F _zarnik_asm zarnik-asm

#!/shebang lines are skipped
return 1, "two", 3

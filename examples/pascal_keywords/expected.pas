PROGRAM Demo;
VAR i: integer;
BEGIN
  { begin and end inside a comment stay as they are }
  FOR i := 1 TO 3 DO
    IF i = 2 THEN writeln('begin ''quoted'' end') // end of line: then
    ELSE writeln(i);
END.
